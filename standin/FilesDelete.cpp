// Stands in for Windows in the host build.
// DeleteFileW of the stand-in: refuses folders, read-only files and files held open without
// delete sharing, and forgets the kept attributes of what it removes.
#include <system_error>

#include "standin/FilesInternal.h"
#include "standin/Internal.h"

namespace standin::detail {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD CheckDelete(const ResolvedPath& resolved) {
    const EntryKind kind = KindOf(resolved.host);
    if (resolved.driveRoot || kind == EntryKind::Folder) return ERROR_ACCESS_DENIED;
    if (kind != EntryKind::File) return MissingError(kind);
    if (KeptAttributes(resolved.host) & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
    if (!SharingAllows(resolved.host, kAccessDelete, kShareAll)) return ERROR_SHARING_VIOLATION;
    return ERROR_SUCCESS;
}

}  // namespace
}  // namespace standin::detail

BOOL DeleteFileW(LPCWSTR lpFileName) {
    using namespace standin::detail;
    const std::wstring_view path = lpFileName != nullptr ? lpFileName : L"";
    if (FailWithLastError("DeleteFileW", path, ERROR_ACCESS_DENIED)) return FALSE;
    ResolvedPath resolved;
    DWORD error = ResolvePath(path, resolved);
    if (error == ERROR_SUCCESS) error = CheckDelete(resolved);
    std::error_code failure;
    if (error == ERROR_SUCCESS && !std::filesystem::remove(resolved.host, failure)) error = ERROR_ACCESS_DENIED;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    ForgetAttributes(resolved.host);
    return TRUE;
}
