// Stands in for Windows in the host build.
// 8.3 short names: an entry whose name is not a valid 8.3 name has a second, short name, made by
// the documented algorithm: the name's valid characters uppercased (spaces and periods but the
// last dropped, + , ; = [ ] made underscores), the first six of the base (fewer when the number
// needs the room), "~" and the lowest number from 1 that no entry of the folder holds, then a
// period and the first three of the extension. Windows switches to a hashed form after four
// collisions; the stand-in keeps counting. Entries the stand-in creates get theirs at creation,
// entries a test made on the host when first asked for, in name order. A short name reaches the
// entry in any path; searches and final paths give the long name, GetShortPathNameW the short one.
#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "standin/FilesInternal.h"
#include "standin/HostText.h"
#include "standin/Internal.h"
#include "standin/control.h"

namespace standin::detail {
namespace {

namespace fs = std::filesystem;

struct Names {
    std::map<std::wstring, std::wstring> shortOf;  // by long name
    std::set<std::wstring> taken;                  // the short names given
};

std::map<std::string, Names>& Folders() {
    static std::map<std::string, Names> folders;  // by the folder's RealKey
    return folders;
}

bool IsShortCharacter(wchar_t c) {
    if (c >= 0x80) return true;
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9')) return true;
    return std::wstring_view(L"!#$%&'()-@^_`{}~").find(c) != std::wstring_view::npos;
}

wchar_t Upper(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 0x20) : c;
}

std::wstring UpperText(std::wstring_view text) {
    std::wstring upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
    return upper;
}

// Whether the name is a valid 8.3 name already: one to eight characters, optionally a period and
// one to three more, all of them valid (case plays no part).
bool IsShortName(std::wstring_view name) {
    const std::size_t dot = name.find(L'.');
    const std::wstring_view base = name.substr(0, dot);
    const std::wstring_view extension = dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    if (dot != std::wstring_view::npos && extension.empty()) return false;
    return std::all_of(base.begin(), base.end(), IsShortCharacter) &&
           std::all_of(extension.begin(), extension.end(), IsShortCharacter);
}

std::wstring ShortCharacters(std::wstring_view text) {
    std::wstring kept;
    for (const wchar_t c : text) {
        if (c == L' ' || c == L'.') continue;
        kept.push_back(IsShortCharacter(c) ? Upper(c) : L'_');
    }
    return kept;
}

// Taken by a short name given, or by an entry of that very name (a long name in 8.3 form).
bool IsTaken(const Names& names, const fs::path& folder, const std::wstring& candidate) {
    if (names.taken.count(candidate) != 0) return true;
    std::error_code error;
    return fs::exists(fs::symlink_status(folder / Utf16ToUtf8Name(candidate), error));
}

std::wstring MakeShortName(const Names& names, const fs::path& folder, const std::wstring& name) {
    const std::size_t dot = name.rfind(L'.');
    const bool hasExtension = dot != std::wstring::npos && dot > 0;
    const std::wstring base = ShortCharacters(hasExtension ? name.substr(0, dot) : name);
    const std::wstring extension = hasExtension ? ShortCharacters(name.substr(dot + 1)).substr(0, 3) : L"";
    for (int number = 1;; ++number) {
        const std::wstring tail = L"~" + std::to_wstring(number);
        std::wstring candidate = base.substr(0, std::min<std::size_t>(6, 8 - tail.size())) + tail;
        if (!extension.empty()) candidate += L"." + extension;
        if (!IsTaken(names, folder, candidate)) return candidate;
    }
}

void Assign(Names& names, const fs::path& folder, const std::wstring& name) {
    if (IsShortName(name) || names.shortOf.count(name) != 0) return;
    const std::wstring made = MakeShortName(names, folder, name);
    names.shortOf[name] = made;
    names.taken.insert(made);
}

// Gives every entry of the folder that has none its short name, in name order.
Names& NamesOfFolder(const fs::path& folder) {
    Names& names = Folders()[folder.string()];
    std::error_code error;
    std::vector<std::wstring> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        entries.push_back(Utf8NameToUtf16(entry.path().filename().string()));
    }
    std::sort(entries.begin(), entries.end());
    for (const std::wstring& entry : entries) Assign(names, folder, entry);
    return names;
}

}  // namespace

void GiveShortName(const fs::path& key) {
    const fs::path folder = key.parent_path();
    Assign(Folders()[folder.string()], folder, Utf8NameToUtf16(key.filename().string()));
}

std::wstring LongNameOf(const fs::path& folder, std::wstring_view name) {
    if (name.find(L'~') == std::wstring_view::npos || !IsShortName(name)) return {};
    const std::wstring wanted = UpperText(name);
    for (const auto& [longName, shortName] : NamesOfFolder(RealKey(folder)).shortOf) {
        if (shortName == wanted) return longName;
    }
    return {};
}

void ForgetShortName(const fs::path& key) {
    const auto found = Folders().find(key.parent_path().string());
    if (found == Folders().end()) return;
    Names& names = found->second;
    const auto entry = names.shortOf.find(Utf8NameToUtf16(key.filename().string()));
    if (entry == names.shortOf.end()) return;
    names.taken.erase(entry->second);
    names.shortOf.erase(entry);
}

void ResetShortNames() {
    Folders().clear();
}

}  // namespace standin::detail

namespace standin {

std::wstring ShortName(const std::wstring& windowsPath) {
    const std::filesystem::path host = HostPath(windowsPath);
    const std::filesystem::path key = detail::LinkKey(host);
    const std::wstring name = detail::Utf8NameToUtf16(key.filename().string());
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(host, error))) return {};
    const detail::Names& names = detail::NamesOfFolder(key.parent_path());
    const auto found = names.shortOf.find(name);
    return found == names.shortOf.end() ? name : found->second;
}

}  // namespace standin

namespace {

// Where the names of a path begin: after "X:\", with or without the long-path prefix. Paths
// without a drive are not modelled (the library asks only about full paths on a drive).
std::size_t NamesStart(std::wstring_view path) {
    const std::size_t drive = path.starts_with(L"\\\\?\\") ? 4 : 0;
    if (path.size() < drive + 3 || path[drive + 1] != L':' || path[drive + 2] != L'\\') return 0;
    return drive + 3;
}

// The path with each name in its short form, the prefix and separators as given; empty when a
// name on it is missing.
std::wstring ShortForm(const std::wstring& path) {
    const std::size_t start = NamesStart(path);
    if (start == 0) return {};
    std::wstring shortPath = path.substr(0, start);
    for (std::size_t at = start; at < path.size();) {
        std::size_t end = path.find(L'\\', at);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring name = standin::ShortName(path.substr(0, end));
        if (name.empty()) return {};
        shortPath += name;
        if (end < path.size()) shortPath.push_back(L'\\');
        at = end + 1;
    }
    return shortPath;
}

}  // namespace

DWORD GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer) {
    const std::wstring path = lpszLongPath != nullptr ? lpszLongPath : L"";
    if (standin::detail::FailWithLastError("GetShortPathNameW", path, ERROR_FILE_NOT_FOUND)) return 0;
    const std::wstring shortPath = ShortForm(path);
    if (shortPath.empty()) {
        SetLastError(NamesStart(path) == 0 ? ERROR_INVALID_NAME : ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // Too small a buffer answers the size needed, its terminator counted.
    if (lpszShortPath == nullptr || cchBuffer < shortPath.size() + 1) return static_cast<DWORD>(shortPath.size() + 1);
    std::copy(shortPath.begin(), shortPath.end(), lpszShortPath);
    lpszShortPath[shortPath.size()] = L'\0';
    return static_cast<DWORD>(shortPath.size());
}
