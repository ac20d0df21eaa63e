#include "platform/PathOps.h"

namespace linemender {

namespace {

// A device's name space ("\\.\pipe\..."): full, and never to be put in the long form.
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

// Paths this long no longer fit the classic limit once a file name is added.
constexpr std::size_t kLongPathThreshold = 248;

constexpr wchar_t kInvalidNameCharacters[] = L"<>:\"/\\|?*";

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

}  // namespace

bool IsFullPath(std::wstring_view path) {
    if (path.size() < 3) return false;
    // Two separators begin a share ("\\server") or a long or device form ("\\?\", "\\.\").
    if (IsSeparator(path[0]) && IsSeparator(path[1])) return true;
    // The system takes any unit before the colon for a drive letter.
    return path[1] == L':' && IsSeparator(path[2]);
}

bool HasLongPathPrefix(std::wstring_view path) {
    return path.starts_with(kLongPathPrefix);
}

std::wstring AppendBackslash(const std::wstring& path) {
    if (path.empty() || path.back() == L'\\') return path;
    return path + L'\\';
}

std::wstring StripLongPathPrefix(const std::wstring& path) {
    if (path.starts_with(kLongUncPrefix)) return L"\\\\" + path.substr(kLongUncPrefix.size());
    if (HasLongPathPrefix(path)) return path.substr(kLongPathPrefix.size());
    return path;
}

std::wstring ExtendedLengthPath(const std::wstring& path) {
    if (path.size() < kLongPathThreshold || !IsFullPath(path) || HasLongPathPrefix(path) ||
        path.starts_with(kDevicePrefix) || path.find(L'/') != std::wstring::npos) {
        return path;
    }
    // A network path's long form names the server after "UNC\": "\\?\\\server" names nothing.
    if (path.starts_with(L"\\\\")) return std::wstring(kLongUncPrefix) + path.substr(2);
    return std::wstring(kLongPathPrefix) + path;
}

std::wstring ExactPath(const std::wstring& path) {
    if (!IsFullPath(path) || HasLongPathPrefix(path) || path.starts_with(kDevicePrefix) ||
        path.find(L'/') != std::wstring::npos) {
        return path;
    }
    if (path.starts_with(L"\\\\")) return std::wstring(kLongUncPrefix) + path.substr(2);
    return std::wstring(kLongPathPrefix) + path;
}

std::wstring NormalizePath(const std::wstring& path) {
    std::wstring result = StripLongPathPrefix(path);
    const std::size_t lastKept = result.find_last_not_of(L'\\');
    if (lastKept == std::wstring::npos) return std::wstring();
    result.erase(lastKept + 1);
    const std::size_t leading = result.find_first_not_of(L'\\');
    if (leading >= 2) return result.substr(leading - 2);
    return result.substr(leading);
}

std::wstring PathName(const std::wstring& path) {
    std::size_t cut = path.rfind(L'\\');
    if (cut == std::wstring::npos) cut = path.rfind(L'>');
    if (cut == std::wstring::npos) return path;
    return path.substr(cut + 1);
}

std::wstring PathDirectory(const std::wstring& path) {
    const std::size_t last = path.rfind(L'\\');
    if (last == std::wstring::npos) return {};
    if (last == 1 && path[0] == L'\\') return {};
    return path.substr(0, last);
}

std::wstring PathStem(const std::wstring& path) {
    std::wstring name = PathName(path);
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    return name;
}

std::wstring PathExtension(const std::wstring& path) {
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return std::wstring();
    const std::size_t slash = path.rfind(L'\\');
    if (slash != std::wstring::npos && dot < slash) return std::wstring();
    return path.substr(dot + 1);
}

bool HasInvalidFileName(const std::wstring& path) {
    return PathName(NormalizePath(path)).find_first_of(kInvalidNameCharacters) != std::wstring::npos;
}

}  // namespace linemender
