// Stands in for Windows in the host build.
// DeleteFileW of the stand-in: refuses folders, read-only files and files held open without
// delete sharing, and forgets the kept attributes of what it removes. A file link is deleted
// itself, never its target; a link that stands for a folder is refused like a folder.
#include <system_error>

#include "standin/FilesInternal.h"
#include "standin/Internal.h"

namespace standin::detail {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD CheckDelete(const ResolvedPath& resolved) {
    if (IsLink(resolved.host)) {
        if (LinkIsFolder(resolved.host)) return ERROR_ACCESS_DENIED;
        if (KeptAttributesOf(LinkKey(resolved.host)) & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
        return SharingAllows(LinkKey(resolved.host), kAccessDelete, kShareAll) ? ERROR_SUCCESS
                                                                               : ERROR_SHARING_VIOLATION;
    }
    const EntryKind kind = KindOf(resolved.host);
    if (resolved.driveRoot || kind == EntryKind::Folder) return ERROR_ACCESS_DENIED;
    if (kind != EntryKind::File) return MissingError(kind);
    if (KeptAttributes(resolved.host) & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
    if (!SharingAllows(RealKey(resolved.host), kAccessDelete, kShareAll)) return ERROR_SHARING_VIOLATION;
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
    ForgetEntry(RealKey(resolved.host));
    return TRUE;
}
