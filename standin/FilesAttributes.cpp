// Stands in for Windows in the host build.
// The attribute bits the stand-in keeps beside the host file system, and the calls that read and
// set them.
#include <chrono>
#include <map>
#include <string>

#include "standin/FilesInternal.h"
#include "standin/Internal.h"

namespace standin::detail {
namespace {

std::map<std::string, DWORD>& Kept() {
    static std::map<std::string, DWORD> kept;
    return kept;
}

}  // namespace

DWORD KeptAttributesOf(const std::filesystem::path& key) {
    if (Kept().empty()) return 0;
    const auto found = Kept().find(key.string());
    return found == Kept().end() ? 0 : found->second;
}

void KeepAttributesOf(const std::filesystem::path& key, DWORD attributes) {
    attributes &= kKeptAttributes;
    if (attributes == 0) {
        Kept().erase(key.string());
    } else {
        Kept()[key.string()] = attributes;
    }
}

// Most tests keep no attributes at all; they need not pay for the key.
DWORD KeptAttributes(const std::filesystem::path& host) {
    return Kept().empty() ? 0 : KeptAttributesOf(RealKey(host));
}

void KeepAttributes(const std::filesystem::path& host, DWORD attributes) {
    if (Kept().empty() && (attributes & kKeptAttributes) == 0) return;
    KeepAttributesOf(RealKey(host), attributes);
}

void ForgetAttributes(const std::filesystem::path& host) {
    if (!Kept().empty()) Kept().erase(RealKey(host).string());
}

DWORD ReportedAttributes(const std::filesystem::path& host, bool folder) {
    const DWORD kept = KeptAttributes(host);
    if (folder) return FILE_ATTRIBUTE_DIRECTORY | kept;
    return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

void ResetAttributes() {
    Kept().clear();
}

FILETIME ToFileTime(std::filesystem::file_time_type time) {
    // FILETIME counts 100-nanosecond intervals since 1601-01-01; the Unix epoch lies this far on.
    constexpr std::int64_t kUnixEpoch = 116444736000000000LL;
    const auto system = std::chrono::file_clock::to_sys(time);
    const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
                           system.time_since_epoch())
                           .count() +
                       kUnixEpoch;
    const auto value = static_cast<std::uint64_t>(ticks < 0 ? 0 : ticks);
    return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

FILETIME HostFileTime(const struct timespec& time) {
    const auto since = std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    const std::chrono::system_clock::time_point system(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
    return ToFileTime(std::chrono::file_clock::from_sys(system));
}

}  // namespace standin::detail

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
    using namespace standin::detail;
    const std::wstring_view path = lpFileName != nullptr ? lpFileName : L"";
    if (FailWithLastError("GetFileAttributesW", path, ERROR_ACCESS_DENIED)) return INVALID_FILE_ATTRIBUTES;
    ResolvedPath resolved;
    const DWORD error = ResolvePath(path, resolved);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_FILE_ATTRIBUTES;
    }
    // A link reports its own attributes, whether or not its target exists.
    if (IsLink(resolved.host)) return LinkAttributes(resolved.host);
    const EntryKind kind = KindOf(resolved.host);
    if (kind == EntryKind::Missing || kind == EntryKind::MissingFolder) {
        SetLastError(MissingError(kind));
        return INVALID_FILE_ATTRIBUTES;
    }
    return ReportedAttributes(resolved.host, kind == EntryKind::Folder);
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    using namespace standin::detail;
    const std::wstring_view path = lpFileName != nullptr ? lpFileName : L"";
    if (FailWithLastError("SetFileAttributesW", path, ERROR_ACCESS_DENIED)) return FALSE;
    ResolvedPath resolved;
    const DWORD error = ResolvePath(path, resolved);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    const EntryKind kind = KindOf(resolved.host);
    if (kind == EntryKind::Missing || kind == EntryKind::MissingFolder) {
        SetLastError(MissingError(kind));
        return FALSE;
    }
    // FILE_ATTRIBUTE_NORMAL and the directory bit are not kept: only the four bits Windows lets
    // this call change on any entry.
    KeepAttributes(resolved.host, dwFileAttributes);
    return TRUE;
}
