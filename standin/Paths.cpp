// Stands in for Windows in the host build.
// Windows paths of the stand-in mapped to host paths: drive letters to folders set by tests, the
// current folder for relative paths, UTF-16 names to UTF-8 host names; the classic limit of
// MAX_PATH characters for a full path not in the "\\?\" form; and GetFullPathNameW. A path past
// the limit fails with ERROR_PATH_NOT_FOUND, one of the codes Windows gives for it. Without the
// "\\?\" form, names are trimmed as Win32 normalises a path: a name followed by a separator loses
// one trailing period (three or more periods alone stay), the last name loses every trailing
// period and space ("web.ini. ." is "web.ini"). With "\\?\" every name is taken exactly, so
// "web.ini." is a file of its own. A name that does not exist as written reaches the entry whose
// short name it is (ShortNames.cpp) or, as Windows compares names, the entry whose name differs
// only in case (NameLookup.cpp); a path found so names the host entries as they are stored.
#include <algorithm>
#include <map>
#include <system_error>
#include <vector>

#include "standin/FilesInternal.h"
#include "standin/HostText.h"
#include "standin/Internal.h"
#include "standin/control.h"

namespace standin {
namespace detail {
namespace {

namespace fs = std::filesystem;

// A Windows path taken apart: its drive and its folder names, "." and ".." already applied.
struct Location {
    wchar_t drive = L'Z';
    std::vector<std::wstring> parts;
};

struct DriveTable {
    std::map<wchar_t, fs::path> folders;
    Location current;
};

fs::path HostFolder(const fs::path& folder) {
    std::error_code error;
    fs::path absolute = fs::absolute(folder, error);
    if (error) absolute = folder;
    fs::path canonical = fs::weakly_canonical(absolute, error);
    // The trailing separator of a folder given as "/tmp/x/" would make keys differ by spelling.
    fs::path normal = (error ? absolute : canonical).lexically_normal();
    if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
    return normal;
}

DriveTable& Drives() {
    static DriveTable table = [] {
        DriveTable fresh;
        fresh.folders[L'Z'] = fs::path("/");
        return fresh;
    }();
    return table;
}

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

wchar_t UpperDrive(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 0x20) : c;
}

// Characters Windows refuses in a file or folder name. The wildcards are refused too: only the
// final name of a search may hold them.
bool IsInvalidNameCharacter(wchar_t c, bool wildcardsAllowed) {
    if (static_cast<std::uint32_t>(c) < 0x20) return true;
    switch (c) {
        case L'<':
        case L'>':
        case L':':
        case L'"':
        case L'|':
            return true;
        case L'*':
        case L'?':
            return !wildcardsAllowed;
        default:
            return false;
    }
}

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";

bool HasLongPrefix(std::wstring_view text) {
    return text.substr(0, kLongPrefix.size()) == kLongPrefix;
}

// A name as Win32 normalises it without "\\?\": last tells whether no separator follows it.
std::wstring_view TrimName(std::wstring_view name, bool last) {
    if (last) {
        while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.remove_suffix(1);
        return name;
    }
    const bool periodsAlone = name.find_first_not_of(L'.') == std::wstring_view::npos;
    if (!periodsAlone && name.back() == L'.') name.remove_suffix(1);
    return name;
}

std::wstring_view StripLongPrefix(std::wstring_view text) {
    return HasLongPrefix(text) ? text.substr(kLongPrefix.size()) : text;
}

// Characters of the location's full path: "X:\" and the names between backslashes.
std::size_t FullLength(const Location& location) {
    std::size_t length = 3;
    for (const std::wstring& part : location.parts) length += part.size() + 1;
    return location.parts.empty() ? length : length - 1;
}

DWORD ParseLocation(std::wstring_view text, Location& out) {
    const bool exact = HasLongPrefix(text);
    text = StripLongPrefix(text);
    if (text.empty()) return ERROR_PATH_NOT_FOUND;
    const Location& current = Drives().current;
    std::wstring_view rest = text;
    if (text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == L':') {
        out.drive = UpperDrive(text[0]);
        rest = text.substr(2);
        // "C:name" is relative to the drive's current folder; only the current drive has one.
        if (rest.empty() || !IsSeparator(rest[0])) {
            out.parts = out.drive == current.drive ? current.parts : std::vector<std::wstring>{};
        }
    } else if (IsSeparator(text[0])) {
        if (text.size() >= 2 && IsSeparator(text[1])) return kErrorBadNetPath;
        out.drive = current.drive;
    } else {
        out.drive = current.drive;
        out.parts = current.parts;
    }
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        std::wstring_view part = rest.substr(start, end - start);
        if (!exact && part != L"." && part != L"..") part = TrimName(part, end == rest.size());
        if (part == L"..") {
            if (!out.parts.empty()) out.parts.pop_back();
        } else if (!part.empty() && part != L".") {
            for (wchar_t c : part) {
                if (IsInvalidNameCharacter(c, false)) return ERROR_INVALID_NAME;
            }
            out.parts.emplace_back(part);
        }
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

bool EntryExists(const fs::path& host) {
    std::error_code error;
    return fs::exists(fs::symlink_status(host, error));
}

// The entry of a host folder that a name reaches when it is not the name of one as written: the
// long name of a short name, else a name that differs only in case. Empty when none is.
std::wstring EntryReachedBy(const fs::path& folder, const std::wstring& part) {
    if (part.find(L'~') != std::wstring::npos) {
        if (std::wstring name = LongNameOf(folder, part); !name.empty()) return name;
    }
    return EntryNameNoCase(folder, part);
}

// The host path in the names stored on disk, found name by name below the longest part that
// exists as written; from the first name that reaches nothing the rest stay as given, so a
// create keeps its case.
fs::path HostNamesOf(const fs::path& root, const std::vector<std::wstring>& parts) {
    std::vector<fs::path> prefixes{root};
    for (const std::wstring& part : parts) prefixes.push_back(prefixes.back() / Utf16ToUtf8Name(part));
    std::size_t known = parts.size();
    while (known > 0 && !EntryExists(prefixes[known])) --known;
    fs::path host = prefixes[known];
    bool reaching = true;
    for (std::size_t i = known; i < parts.size(); ++i) {
        const std::wstring name = reaching ? EntryReachedBy(host, parts[i]) : std::wstring();
        reaching = !name.empty();
        host /= Utf16ToUtf8Name(reaching ? name : parts[i]);
    }
    return host;
}

DWORD MapLocation(const Location& location, ResolvedPath& out) {
    const auto found = Drives().folders.find(location.drive);
    if (found == Drives().folders.end()) return ERROR_PATH_NOT_FOUND;
    fs::path host = found->second;
    for (const std::wstring& part : location.parts) host /= Utf16ToUtf8Name(part);
    // An exact hit costs one look at the entry, which callers may use; only a miss reads folders.
    out.seen = ::lstat(host.c_str(), &out.state) == 0;
    out.host = out.seen ? std::move(host) : HostNamesOf(found->second, location.parts);
    out.driveRoot = location.parts.empty();
    return ERROR_SUCCESS;
}

}  // namespace

DWORD ResolvePath(std::wstring_view windowsPath, ResolvedPath& out, bool classicLimit) {
    Location location;
    const DWORD error = ParseLocation(windowsPath, location);
    if (error != ERROR_SUCCESS) return error;
    if (classicLimit && !HasLongPrefix(windowsPath) && FullLength(location) >= MAX_PATH) return ERROR_PATH_NOT_FOUND;
    return MapLocation(location, out);
}

std::wstring WindowsPathOfHost(const fs::path& host) {
    const fs::path normal = host.lexically_normal();
    const std::pair<const wchar_t, fs::path>* best = nullptr;
    fs::path below;
    for (const auto& drive : Drives().folders) {
        const fs::path relative = normal.lexically_relative(drive.second);
        if (relative.empty() || *relative.begin() == "..") continue;
        if (best != nullptr && drive.second.native().size() <= best->second.native().size()) continue;
        best = &drive;
        below = relative;
    }
    if (best == nullptr) return {};
    std::wstring path{best->first, L':', L'\\'};
    for (const fs::path& part : below) {
        if (part == ".") continue;
        if (path.back() != L'\\') path.push_back(L'\\');
        path += Utf8NameToUtf16(part.string());
    }
    return path;
}

namespace {

// GetFullPathNameW's work, lexical as it is on Windows: the path joined to the current folder
// (or that drive's root), "." and ".." applied, slashes and repeated separators made one
// backslash, a trailing separator kept. A "\\?\" path is given back as it is.
std::wstring FullPathText(std::wstring_view text) {
    if (HasLongPrefix(text)) return std::wstring(text);
    const Location& current = Drives().current;
    std::wstring root;
    std::vector<std::wstring> parts;
    std::wstring_view rest = text;
    if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
        // \\server\share: both names belong to the root and ".." never climbs above it.
        rest = text.substr(2);
        root = L"\\\\";
        for (int name = 0; name < 2; ++name) {
            std::size_t end = 0;
            while (end < rest.size() && !IsSeparator(rest[end])) ++end;
            if (name == 1) root.push_back(L'\\');
            root.append(rest.substr(0, end));
            rest = end < rest.size() ? rest.substr(end + 1) : std::wstring_view();
        }
    } else if (text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == L':') {
        const wchar_t drive = UpperDrive(text[0]);
        root = std::wstring{drive, L':'};
        rest = text.substr(2);
        if ((rest.empty() || !IsSeparator(rest[0])) && drive == current.drive) parts = current.parts;
    } else {
        root = std::wstring{current.drive, L':'};
        if (text.empty() || !IsSeparator(text[0])) parts = current.parts;
    }
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        std::wstring_view part = rest.substr(start, end - start);
        if (part != L"." && part != L"..") part = TrimName(part, end == rest.size());
        if (part == L"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    std::wstring full = root;
    for (const std::wstring& part : parts) full.append(L"\\").append(part);
    const bool trailing = !text.empty() && IsSeparator(text.back());
    if (parts.empty() || trailing) full.push_back(L'\\');
    return full;
}

}  // namespace

DWORD ResolvePattern(std::wstring_view pattern, ResolvedPath& folder, std::wstring& name) {
    const std::wstring_view text = StripLongPrefix(pattern);
    std::size_t cut = text.size();
    while (cut > 0 && !IsSeparator(text[cut - 1])) --cut;
    if (cut == 0 && text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == L':') cut = 2;
    const std::wstring_view folderText = text.substr(0, cut);
    name.assign(text.substr(cut));
    Location location;
    DWORD error = ParseLocation(folderText.empty() ? std::wstring_view(L".") : folderText, location);
    if (error != ERROR_SUCCESS) return error;
    const std::size_t fullLength = FullLength(location) + (location.parts.empty() ? 0 : 1) + name.size();
    if (!HasLongPrefix(pattern) && fullLength >= MAX_PATH) return ERROR_PATH_NOT_FOUND;
    error = MapLocation(location, folder);
    if (error != ERROR_SUCCESS) return error;
    if (name.empty()) return ERROR_FILE_NOT_FOUND;
    for (wchar_t c : name) {
        if (IsInvalidNameCharacter(c, true)) return ERROR_INVALID_NAME;
    }
    return ERROR_SUCCESS;
}

EntryKind KindOf(const fs::path& host) {
    std::error_code error;
    const fs::file_status status = fs::status(host, error);
    if (fs::is_directory(status)) return EntryKind::Folder;
    if (fs::exists(status)) return EntryKind::File;
    return fs::is_directory(fs::status(host.parent_path(), error)) ? EntryKind::Missing : EntryKind::MissingFolder;
}

DWORD MissingError(EntryKind kind) {
    return kind == EntryKind::MissingFolder ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
}

void ResetPaths() {
    DriveTable& table = Drives();
    table.folders.clear();
    table.folders[L'Z'] = fs::path("/");
    table.current = Location{};
}

}  // namespace detail

void MapDrive(wchar_t letter, const std::filesystem::path& hostFolder) {
    if (!detail::IsDriveLetter(letter)) return;
    detail::Drives().folders[detail::UpperDrive(letter)] = detail::HostFolder(hostFolder);
}

void SetCurrentFolder(const std::wstring& windowsFolder) {
    detail::Location location;
    if (detail::ParseLocation(windowsFolder, location) == ERROR_SUCCESS) detail::Drives().current = location;
}

std::filesystem::path HostPath(const std::wstring& windowsPath) {
    detail::ResolvedPath resolved;
    if (detail::ResolvePath(windowsPath, resolved, false) != ERROR_SUCCESS) return {};
    return resolved.host;
}

}  // namespace standin

DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart) {
    using namespace standin::detail;
    const std::wstring_view path = lpFileName != nullptr ? lpFileName : L"";
    if (FailWithLastError("GetFullPathNameW", path, ERROR_INVALID_NAME)) return 0;
    if (path.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    const std::wstring full = FullPathText(path);
    // Too small a buffer answers the size needed, its terminator counted.
    if (lpBuffer == nullptr || nBufferLength < full.size() + 1) return static_cast<DWORD>(full.size() + 1);
    std::copy(full.begin(), full.end(), lpBuffer);
    lpBuffer[full.size()] = L'\0';
    if (lpFilePart != nullptr) {
        const std::size_t cut = full.rfind(L'\\');
        *lpFilePart = cut == std::wstring::npos || cut + 1 == full.size() ? nullptr : lpBuffer + cut + 1;
    }
    return static_cast<DWORD>(full.size());
}
