// Stands in for Windows in the host build.
// CopyFileW of the stand-in: content, kept attributes and last-write time, with Windows' refusals.
// Its fault subject is the source path as the caller gave it.
#include <system_error>

#include "standin/FilesInternal.h"
#include "standin/Internal.h"

namespace standin::detail {
namespace {

namespace fs = std::filesystem;

// The source is read under a shared-read open, the destination written under an exclusive one.
constexpr DWORD kSourceShare = FILE_SHARE_READ;

DWORD CheckSource(const ResolvedPath& source) {
    const EntryKind kind = KindOf(source.host);
    if (source.driveRoot || kind == EntryKind::Folder) return ERROR_ACCESS_DENIED;
    if (kind != EntryKind::File) return MissingError(kind);
    if (!SharingAllows(RealKey(source.host), kAccessRead, kSourceShare)) return ERROR_SHARING_VIOLATION;
    return ERROR_SUCCESS;
}

DWORD CheckDestination(const ResolvedPath& source, const ResolvedPath& target, bool failIfExists) {
    const EntryKind kind = KindOf(target.host);
    if (target.driveRoot || kind == EntryKind::Folder) return ERROR_ACCESS_DENIED;
    if (kind == EntryKind::MissingFolder) return ERROR_PATH_NOT_FOUND;
    if (kind == EntryKind::File) {
        if (failIfExists) return ERROR_FILE_EXISTS;
        // Windows refuses to copy over a read-only or a hidden file.
        if (KeptAttributes(target.host) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) {
            return ERROR_ACCESS_DENIED;
        }
    }
    // A copy onto its own source meets the copy's own read open of it.
    if (RealKey(target.host) == RealKey(source.host) || !SharingAllows(RealKey(target.host), kAccessWrite, 0)) {
        return ERROR_SHARING_VIOLATION;
    }
    return ERROR_SUCCESS;
}

DWORD ErrorOf(const std::error_code& error) {
    if (error == std::errc::no_space_on_device) return ERROR_DISK_FULL;
    if (error == std::errc::no_such_file_or_directory) return ERROR_PATH_NOT_FOUND;
    return ERROR_ACCESS_DENIED;
}

}  // namespace
}  // namespace standin::detail

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    using namespace standin::detail;
    const std::wstring_view from = lpExistingFileName != nullptr ? lpExistingFileName : L"";
    if (FailWithLastError("CopyFileW", from, ERROR_ACCESS_DENIED)) return FALSE;
    if (lpExistingFileName == nullptr || lpNewFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ResolvedPath source;
    ResolvedPath target;
    DWORD error = ResolvePath(from, source);
    if (error == ERROR_SUCCESS) error = CheckSource(source);
    if (error == ERROR_SUCCESS) error = ResolvePath(lpNewFileName, target);
    if (error == ERROR_SUCCESS) error = CheckDestination(source, target, bFailIfExists != 0);
    std::error_code failure;
    const bool created = error == ERROR_SUCCESS && KindOf(target.host) != EntryKind::File;
    if (error == ERROR_SUCCESS) {
        std::filesystem::copy_file(source.host, target.host, std::filesystem::copy_options::overwrite_existing,
                                   failure);
        if (failure) error = ErrorOf(failure);
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    const auto written = std::filesystem::last_write_time(source.host, failure);
    if (!failure) std::filesystem::last_write_time(target.host, written, failure);
    KeepAttributes(target.host, KeptAttributes(source.host));
    // A new copy gets its folder's protection, not its source's, as on Windows.
    if (created) {
        InheritSecurity(RealKey(target.host));
        GiveShortName(RealKey(target.host));
    }
    return TRUE;
}
