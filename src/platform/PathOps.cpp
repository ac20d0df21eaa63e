#include "platform/PathOps.h"

#include "platform/FileSystem.h"

namespace linemender {

namespace {

const std::wstring kLongPathPrefix = L"\\\\?\\";

bool HasLongPathPrefix(const std::wstring& path) { return path.starts_with(kLongPathPrefix); }

constexpr wchar_t kInvalidNameCharacters[] = L"<>:\"/\\|?*";

}  // namespace

std::wstring AppendBackslash(const std::wstring& path) {
    if (path.empty() || path.back() == L'\\') return path;
    return path + L'\\';
}

bool IsAbsolutePath(const std::wstring& path) {
    if (path.size() < 2) return false;
    return (path[0] == L'\\' && path[1] == L'\\') || path[1] == L':';
}

std::wstring StripLongPathPrefix(const std::wstring& path) {
    return HasLongPathPrefix(path) ? path.substr(kLongPathPrefix.size()) : path;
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

std::wstring ToLongPath(const std::wstring& path) {
    return ExtendedLengthPath(path);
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
