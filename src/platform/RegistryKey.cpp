#include "platform/RegistryKey.h"

#include <utility>

namespace linemender {
namespace {

constexpr REGSAM ReadAccess = 0x20019;       // KEY_READ
constexpr REGSAM ReadWriteAccess = 0x2001F;  // KEY_READ | KEY_WRITE
constexpr REGSAM CreateAccess = 0xF003F;     // KEY_ALL_ACCESS
// The buffers of a listing when the key cannot tell its longest name and value.
constexpr DWORD DefaultNameBuffer = 260;
constexpr DWORD DefaultDataBuffer = 2048;
// A value that outgrows its buffer between the size query and its read is read again, this often.
constexpr int ListingRetries = 3;

bool IsString(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// The text of string data as delivered: the units the byte count holds (an odd last byte counts
// as a unit), without the terminating NUL.
std::wstring TextOfData(std::u16string& units, DWORD bytes) {
    units.resize((bytes + 1) / sizeof(char16_t));
    if (!units.empty() && units.back() == u'\0') units.pop_back();
    return std::wstring(units.begin(), units.end());
}

}  // namespace

RegistryKey::RegistryKey(std::wstring subkeyPath, HKEY root, bool writeAccess)
    : subkeyPath_(std::move(subkeyPath)), root_(root), access_(writeAccess ? ReadWriteAccess : ReadAccess) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root_, subkeyPath_.c_str(), 0, access_, &opened) == ERROR_SUCCESS) handle_ = KeyOwner(opened);
}

void RegistryKey::EnsureKeyExists() {
    if (handle_) return;
    HKEY created = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(root_, subkeyPath_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, CreateAccess, nullptr,
                        &created, &disposition) == ERROR_SUCCESS) {
        handle_ = KeyOwner(created);
    }
}

bool RegistryKey::WriteString(const std::wstring& name, const std::wstring& text) {
    EnsureKeyExists();
    // Each wchar_t holds one UTF-16 unit; the registry is given the units themselves.
    std::u16string units(text.begin(), text.end());
    const DWORD bytes = static_cast<DWORD>((units.size() + 1) * sizeof(char16_t));
    return RegSetValueExW(handle_.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(units.c_str()),
                          bytes) == ERROR_SUCCESS;
}

bool RegistryKey::ReadStringIfPresent(const std::wstring& name, std::wstring& text) const {
    const LONG result = QueryString(name, text);
    if (result == ERROR_FILE_NOT_FOUND) text.clear();
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

LONG RegistryKey::QueryString(const std::wstring& name, std::wstring& text) const {
    text.clear();
    if (!handle_) return ERROR_INVALID_HANDLE;
    DWORD type = REG_NONE;
    DWORD size = 0;
    const LONG sized = RegQueryValueExW(handle_.Get(), name.c_str(), nullptr, &type, nullptr, &size);
    if (sized != ERROR_SUCCESS) return sized;
    if (size == 0 || !IsString(type)) return ERROR_SUCCESS;
    // An odd byte count still fits: the buffer rounds up and the registry is told its true size.
    std::u16string units((size + 1) / sizeof(char16_t), u'\0');
    DWORD capacity = static_cast<DWORD>(units.size() * sizeof(char16_t));
    const LONG read =
        RegQueryValueExW(handle_.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(units.data()), &capacity);
    if (read != ERROR_SUCCESS) return read;
    text = TextOfData(units, capacity);
    return ERROR_SUCCESS;
}

bool RegistryKey::ListValues(std::vector<RegistryValue>& values) const {
    if (!handle_) return false;
    // Journal value names are full paths, often longer than a fixed buffer: the buffers are sized
    // from the key, and sized again when a value outgrew them after that.
    DWORD longestName = DefaultNameBuffer - 1;
    DWORD longestData = DefaultDataBuffer;
    LongestValue(longestName, longestData);
    std::wstring name;
    std::u16string units;
    int retries = 0;
    for (DWORD index = 0;;) {
        name.assign(longestName + 1, L'\0');
        units.assign(longestData / sizeof(char16_t) + 1, u'\0');
        DWORD nameLength = longestName + 1;
        DWORD type = REG_NONE;
        DWORD bytes = static_cast<DWORD>(units.size() * sizeof(char16_t));
        const LONG result = RegEnumValueW(handle_.Get(), index, name.data(), &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(units.data()), &bytes);
        if (result == ERROR_NO_MORE_ITEMS) return true;
        if (result == ERROR_MORE_DATA && retries++ < ListingRetries && LongestValue(longestName, longestData)) {
            continue;
        }
        if (result != ERROR_SUCCESS) return false;
        values.push_back(RegistryValue{std::wstring(name.data(), nameLength),
                                       IsString(type) ? TextOfData(units, bytes) : std::wstring()});
        retries = 0;
        ++index;
    }
}

bool RegistryKey::DeleteChildKey(const std::wstring& childName, bool force) {
    if (!force) {
        const RegistryKey child(childName, handle_.Get(), false);
        DWORD values = 0;
        if (child.ValueCount(values) && values > 0) return true;
    }
    return RegDeleteKeyW(handle_.Get(), childName.c_str()) == ERROR_SUCCESS;
}

bool RegistryKey::LongestValue(DWORD& nameLength, DWORD& dataSize) const {
    DWORD name = 0;
    DWORD data = 0;
    if (RegQueryInfoKeyW(handle_.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &name, &data,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    nameLength = name;
    dataSize = data;
    return true;
}

bool RegistryKey::ValueCount(DWORD& count) const {
    return RegQueryInfoKeyW(handle_.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

}  // namespace linemender
