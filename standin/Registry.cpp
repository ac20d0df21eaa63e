// Stands in for Windows in the host build.
// The stand-in registry: an in-memory tree of keys below the predefined roots. Key and value
// names compare without regard to case and keep the case they were given; values keep their
// creation order. Value data is bytes, as on Windows: string values hold UTF-16LE text, so their
// sizes are Windows' own (two bytes a unit).
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "standin/HostText.h"
#include "standin/Internal.h"
#include "standin/control.h"

namespace standin::detail {
namespace {

constexpr REGSAM kQueryValue = 0x0001;    // KEY_QUERY_VALUE
constexpr REGSAM kSetValue = 0x0002;      // KEY_SET_VALUE
constexpr REGSAM kCreateSubKey = 0x0004;  // KEY_CREATE_SUB_KEY
constexpr LONG kErrorKeyDeleted = 1018;   // ERROR_KEY_DELETED
constexpr DWORD kRegMultiSz = 7;          // REG_MULTI_SZ
constexpr std::size_t kMaxValueName = 16383;
constexpr std::uintptr_t kFirstRoot = 0x80000000u;  // HKEY_CLASSES_ROOT
constexpr std::uintptr_t kLastRoot = 0x80000006u;   // HKEY_DYN_DATA

struct Value {
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// A name as the registry compares it: every character folded.
std::wstring FoldedName(std::wstring_view name) {
    std::wstring folded(name);
    for (wchar_t& c : folded) c = FoldCase(c);
    return folded;
}

struct Key {
    std::wstring name;
    Key* parent = nullptr;
    std::vector<std::shared_ptr<Key>> children;
    std::vector<Value> values;  // in creation order, which enumeration keeps
    // Where each value lies in values, by folded name: a key with thousands of values answers a
    // query in one lookup, so that a benchmark on the stand-in measures the library, not this.
    std::unordered_map<std::wstring, std::size_t> valueIndex;
    bool deleted = false;
    FILETIME written{};
};

struct OpenKey {
    std::shared_ptr<Key> key;
    REGSAM access = 0;
};

struct Tree {
    std::map<std::uintptr_t, std::shared_ptr<Key>> roots;
    std::map<std::uintptr_t, OpenKey> handles;
    std::uintptr_t next = 0x3000;
};

Tree& Registry() {
    static Tree tree;
    return tree;
}

FILETIME Now() {
    constexpr std::int64_t kUnixEpoch = 116444736000000000LL;
    const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count() +
                       kUnixEpoch;
    const auto value = static_cast<std::uint64_t>(ticks);
    return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

bool IsRoot(HKEY key) {
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    return value >= kFirstRoot && value <= kLastRoot;
}

// The key and access a handle stands for; predefined roots are open with every right.
bool Lookup(HKEY handle, OpenKey& out) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (IsRoot(handle)) {
        std::shared_ptr<Key>& root = Registry().roots[value];
        if (!root) root = std::make_shared<Key>();
        out = OpenKey{root, KEY_ALL_ACCESS};
        return true;
    }
    const auto found = Registry().handles.find(value);
    if (found == Registry().handles.end()) return false;
    out = found->second;
    return true;
}

HKEY NewHandle(const std::shared_ptr<Key>& key, REGSAM access) {
    Tree& tree = Registry();
    tree.next += 4;
    tree.handles[tree.next] = OpenKey{key, access};
    return reinterpret_cast<HKEY>(tree.next);
}

std::vector<std::wstring> SplitPath(std::wstring_view path) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(L'\\', start);
        if (end == std::wstring_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::shared_ptr<Key> Child(const Key& key, std::wstring_view name) {
    for (const std::shared_ptr<Key>& child : key.children) {
        if (EqualNoCase(child->name, name)) return child;
    }
    return nullptr;
}

// Walks the subkey path from key; creates missing levels when asked (created tells whether any
// was). Answers null when a level is missing and not created.
std::shared_ptr<Key> Walk(std::shared_ptr<Key> key, std::wstring_view path, bool create, bool& created) {
    created = false;
    for (const std::wstring& part : SplitPath(path)) {
        std::shared_ptr<Key> child = Child(*key, part);
        if (!child) {
            if (!create) return nullptr;
            child = std::make_shared<Key>();
            child->name = part;
            child->parent = key.get();
            child->written = Now();
            key->children.push_back(child);
            created = true;
        }
        key = child;
    }
    return key;
}

Value* FindValue(Key& key, std::wstring_view name) {
    const auto found = key.valueIndex.find(FoldedName(name));
    return found == key.valueIndex.end() ? nullptr : &key.values[found->second];
}

bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == kRegMultiSz;
}

// The size protocol of value queries: size alone without a buffer, ERROR_MORE_DATA when short.
LONG DeliverData(const Value& value, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    if (type != nullptr) *type = value.type;
    const auto needed = static_cast<DWORD>(value.data.size());
    if (data != nullptr && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr) std::copy(value.data.begin(), value.data.end(), data);
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
}

// Resolves a handle for a call that needs these rights; ERROR_SUCCESS when it may go on.
LONG Usable(HKEY handle, REGSAM rights, OpenKey& out) {
    if (!Lookup(handle, out)) return ERROR_INVALID_HANDLE;
    if (out.key->deleted) return kErrorKeyDeleted;
    if ((out.access & rights) != rights) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

LONG Injected(const char* function, std::wstring_view subject, LONG natural) {
    DWORD error = 0;
    if (!ShouldFail(function, subject, error)) return ERROR_SUCCESS;
    return error != 0 ? static_cast<LONG>(error) : natural;
}

std::wstring_view Text(LPCWSTR text) {
    return text != nullptr ? std::wstring_view(text) : std::wstring_view();
}

std::shared_ptr<Key> CurrentUserKey(const std::wstring& path, bool create) {
    OpenKey root;
    Lookup(HKEY_CURRENT_USER, root);
    bool created = false;
    return Walk(root.key, path, create, created);
}

void StoreValue(Key& key, std::wstring_view name, DWORD type, std::vector<BYTE> data) {
    if (Value* existing = FindValue(key, name)) {
        existing->type = type;
        existing->data = std::move(data);
    } else {
        key.valueIndex.emplace(FoldedName(name), key.values.size());
        key.values.push_back(Value{std::wstring(name), type, std::move(data)});
    }
    key.written = Now();
}

std::vector<BYTE> Utf16Bytes(const std::wstring& text) {
    std::vector<BYTE> bytes;
    for (wchar_t unit : text) {
        bytes.push_back(static_cast<BYTE>(static_cast<std::uint32_t>(unit) & 0xFF));
        bytes.push_back(static_cast<BYTE>((static_cast<std::uint32_t>(unit) >> 8) & 0xFF));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

}  // namespace

void ResetRegistry() {
    Registry().roots.clear();
    Registry().handles.clear();
}

}  // namespace standin::detail

namespace standin {

bool RegistryKeyExists(const std::wstring& subkeyPath) {
    return detail::CurrentUserKey(subkeyPath, false) != nullptr;
}

void SetRegistryDword(const std::wstring& subkeyPath, const std::wstring& name, DWORD value) {
    const std::vector<BYTE> bytes{static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                                  static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    detail::StoreValue(*detail::CurrentUserKey(subkeyPath, true), name, REG_DWORD, bytes);
}

void SetRegistryString(const std::wstring& subkeyPath, const std::wstring& name, const std::wstring& value,
                       DWORD type) {
    detail::StoreValue(*detail::CurrentUserKey(subkeyPath, true), name, type, detail::Utf16Bytes(value));
}

std::vector<std::wstring> RegistryValueNames(const std::wstring& subkeyPath) {
    std::vector<std::wstring> names;
    if (const auto key = detail::CurrentUserKey(subkeyPath, false)) {
        for (const detail::Value& value : key->values) names.push_back(value.name);
    }
    return names;
}

std::optional<std::wstring> RegistryString(const std::wstring& subkeyPath, const std::wstring& name) {
    const auto key = detail::CurrentUserKey(subkeyPath, false);
    const detail::Value* value = key ? detail::FindValue(*key, name) : nullptr;
    if (value == nullptr || !detail::IsStringType(value->type)) return std::nullopt;
    std::wstring text;
    for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
        text.push_back(static_cast<wchar_t>(value->data[i] | (value->data[i + 1] << 8)));
    }
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

int OpenRegistryKeyCount() {
    return static_cast<int>(detail::Registry().handles.size());
}

}  // namespace standin

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    using namespace standin::detail;
    const std::wstring_view path = Text(lpSubKey);
    if (const LONG error = Injected("RegOpenKeyExW", path, ERROR_ACCESS_DENIED)) return error;
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    OpenKey base;
    if (const LONG error = Usable(hKey, 0, base)) return error;
    bool created = false;
    const std::shared_ptr<Key> key = Walk(base.key, path, false, created);
    if (!key) return ERROR_FILE_NOT_FOUND;
    *phkResult = NewHandle(key, samDesired);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired, LPSECURITY_ATTRIBUTES,
                     PHKEY phkResult, LPDWORD lpdwDisposition) {
    using namespace standin::detail;
    const std::wstring_view path = Text(lpSubKey);
    if (const LONG error = Injected("RegCreateKeyExW", path, ERROR_ACCESS_DENIED)) return error;
    if (lpSubKey == nullptr || phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    OpenKey base;
    if (const LONG error = Usable(hKey, 0, base)) return error;
    bool created = false;
    std::shared_ptr<Key> key = Walk(base.key, path, false, created);
    if (!key) {
        // Creating a subkey needs the right on the key it is created under.
        if ((base.access & kCreateSubKey) == 0) return ERROR_ACCESS_DENIED;
        key = Walk(base.key, path, true, created);
    }
    if (lpdwDisposition != nullptr) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = NewHandle(key, samDesired);
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    using namespace standin::detail;
    const std::wstring_view name = Text(lpValueName);
    if (const LONG error = Injected("RegSetValueExW", name, ERROR_ACCESS_DENIED)) return error;
    OpenKey open;
    if (const LONG error = Usable(hKey, kSetValue, open)) return error;
    if ((lpData == nullptr && cbData > 0) || name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
    StoreValue(*open.key, name, dwType,
               lpData != nullptr ? std::vector<BYTE>(lpData, lpData + cbData) : std::vector<BYTE>{});
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    using namespace standin::detail;
    const std::wstring_view name = Text(lpValueName);
    if (const LONG error = Injected("RegQueryValueExW", name, ERROR_ACCESS_DENIED)) return error;
    OpenKey open;
    if (const LONG error = Usable(hKey, kQueryValue, open)) return error;
    const Value* value = FindValue(*open.key, name);
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    return DeliverData(*value, lpType, lpData, lpcbData);
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData) {
    using namespace standin::detail;
    if (const LONG error = Injected("RegEnumValueW", {}, ERROR_ACCESS_DENIED)) return error;
    OpenKey open;
    if (const LONG error = Usable(hKey, kQueryValue, open)) return error;
    if (lpValueName == nullptr || lpcchValueName == nullptr) return ERROR_INVALID_PARAMETER;
    if (dwIndex >= open.key->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& value = open.key->values[dwIndex];
    // The name buffer counts characters with the terminating NUL; the answer counts them without.
    if (value.name.size() + 1 > *lpcchValueName) return ERROR_MORE_DATA;
    if (const LONG error = DeliverData(value, lpType, lpData, lpcbData)) return error;
    std::copy(value.name.begin(), value.name.end(), lpValueName);
    lpValueName[value.name.size()] = L'\0';
    *lpcchValueName = static_cast<DWORD>(value.name.size());
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                      LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
    using namespace standin::detail;
    if (const LONG error = Injected("RegQueryInfoKeyW", {}, ERROR_ACCESS_DENIED)) return error;
    OpenKey open;
    if (const LONG error = Usable(hKey, kQueryValue, open)) return error;
    const Key& key = *open.key;
    // Keys have no class here: an empty one.
    if (lpClass != nullptr) {
        if (lpcchClass == nullptr || *lpcchClass == 0) return ERROR_MORE_DATA;
        lpClass[0] = L'\0';
    }
    if (lpcchClass != nullptr) *lpcchClass = 0;
    DWORD longestSubKey = 0;
    for (const auto& child : key.children) {
        longestSubKey = std::max(longestSubKey, static_cast<DWORD>(child->name.size()));
    }
    DWORD longestName = 0;
    DWORD longestData = 0;
    for (const Value& value : key.values) {
        longestName = std::max(longestName, static_cast<DWORD>(value.name.size()));
        longestData = std::max(longestData, static_cast<DWORD>(value.data.size()));
    }
    if (lpcSubKeys != nullptr) *lpcSubKeys = static_cast<DWORD>(key.children.size());
    if (lpcbMaxSubKeyLen != nullptr) *lpcbMaxSubKeyLen = longestSubKey;
    if (lpcbMaxClassLen != nullptr) *lpcbMaxClassLen = 0;
    if (lpcValues != nullptr) *lpcValues = static_cast<DWORD>(key.values.size());
    if (lpcbMaxValueNameLen != nullptr) *lpcbMaxValueNameLen = longestName;
    if (lpcbMaxValueLen != nullptr) *lpcbMaxValueLen = longestData;
    if (lpcbSecurityDescriptor != nullptr) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = key.written;
    return ERROR_SUCCESS;
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    using namespace standin::detail;
    const std::wstring_view path = Text(lpSubKey);
    if (const LONG error = Injected("RegDeleteKeyW", path, ERROR_ACCESS_DENIED)) return error;
    if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
    OpenKey base;
    if (const LONG error = Usable(hKey, 0, base)) return error;
    bool created = false;
    const std::shared_ptr<Key> key = Walk(base.key, path, false, created);
    if (!key) return ERROR_FILE_NOT_FOUND;
    // A predefined root cannot go, nor a key that still has subkeys.
    if (key->parent == nullptr || !key->children.empty()) return ERROR_ACCESS_DENIED;
    auto& siblings = key->parent->children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), key));
    key->parent = nullptr;
    key->deleted = true;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
    using namespace standin::detail;
    if (IsRoot(hKey)) return ERROR_SUCCESS;
    const auto found = Registry().handles.find(reinterpret_cast<std::uintptr_t>(hKey));
    const LONG injected = Injected("RegCloseKey", {}, ERROR_INVALID_HANDLE);
    if (found == Registry().handles.end()) return ERROR_INVALID_HANDLE;
    // An injected failure still releases the handle, so a fault never makes the stand-in leak.
    Registry().handles.erase(found);
    return injected;
}
