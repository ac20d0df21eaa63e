// Stands in for Windows in the host build.
// Open files of the stand-in: CreateFileW with its dispositions, sharing and the kept read-only
// bit, then reading, writing, size and closing on the handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>

#include "standin/FilesInternal.h"
#include "standin/Internal.h"
#include "standin/control.h"

namespace standin::detail {
namespace {

struct OpenFile {
    std::wstring path;  // as given to CreateFileW: the fault subject of every call on the handle
    std::filesystem::path host;
    DWORD access = 0;
    DWORD share = 0;
    int descriptor = -1;
};

std::map<HANDLE, OpenFile>& Files() {
    static std::map<HANDLE, OpenFile> files;
    return files;
}

OpenFile* Find(HANDLE handle) {
    const auto found = Files().find(handle);
    return found == Files().end() ? nullptr : &found->second;
}

std::wstring_view SubjectOf(const OpenFile* file) {
    return file != nullptr ? std::wstring_view(file->path) : std::wstring_view();
}

// Two opens of one file coexist when each one's share mode allows the other's access.
bool Compatible(DWORD access, DWORD share, DWORD otherAccess, DWORD otherShare) {
    const auto allows = [](DWORD wanted, DWORD shared) {
        return !((wanted & kAccessRead) && !(shared & FILE_SHARE_READ)) &&
               !((wanted & kAccessWrite) && !(shared & FILE_SHARE_WRITE)) &&
               !((wanted & kAccessDelete) && !(shared & FILE_SHARE_DELETE));
    };
    return allows(access, otherShare) && allows(otherAccess, share);
}

DWORD ErrorOfErrno(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOSPC: return ERROR_DISK_FULL;
        case ENAMETOOLONG: return ERROR_INVALID_NAME;
        default: return ERROR_ACCESS_DENIED;
    }
}

bool IsValidDisposition(DWORD disposition) {
    return disposition >= CREATE_NEW && disposition <= TRUNCATE_EXISTING;
}

// The checks Windows makes before it touches the file; ERROR_SUCCESS when the open may go on.
DWORD CheckOpen(const ResolvedPath& resolved, DWORD access, DWORD share, DWORD disposition, DWORD attributes,
                bool& exists) {
    const EntryKind kind = KindOf(resolved.host);
    if (resolved.driveRoot || kind == EntryKind::Folder) return ERROR_ACCESS_DENIED;
    if (kind == EntryKind::MissingFolder) return ERROR_PATH_NOT_FOUND;
    exists = kind == EntryKind::File;
    if (disposition == CREATE_NEW && exists) return ERROR_FILE_EXISTS;
    if ((disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) && !exists) return ERROR_FILE_NOT_FOUND;
    if (exists) {
        const DWORD kept = KeptAttributes(resolved.host);
        const bool replaces = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
        if ((kept & FILE_ATTRIBUTE_READONLY) && ((access & kAccessWrite) || replaces)) return ERROR_ACCESS_DENIED;
        // Replacing a hidden or system file needs the same bits asked for again.
        const DWORD guarded = kept & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        if (disposition == CREATE_ALWAYS && (attributes & guarded) != guarded) return ERROR_ACCESS_DENIED;
    }
    if (!SharingAllows(resolved.host, access, share)) return ERROR_SHARING_VIOLATION;
    return ERROR_SUCCESS;
}

int OpenFlags(DWORD access, DWORD disposition) {
    int flags = O_CLOEXEC;
    if ((access & kAccessRead) && (access & kAccessWrite)) {
        flags |= O_RDWR;
    } else if (access & kAccessWrite) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    switch (disposition) {
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
        default: break;
    }
    return flags;
}

}  // namespace

bool SharingAllows(const std::filesystem::path& host, DWORD access, DWORD share) {
    // An open without read, write or delete access takes no part in sharing, either way.
    constexpr DWORD kShared = kAccessRead | kAccessWrite | kAccessDelete;
    if ((access & kShared) == 0) return true;
    for (const auto& [handle, file] : Files()) {
        if ((file.access & kShared) == 0 || file.host != host) continue;
        if (!Compatible(access, share, file.access, file.share)) return false;
    }
    return true;
}

HANDLE NewHandleValue() {
    static std::uintptr_t next = 0x1000;
    next += 4;
    return reinterpret_cast<HANDLE>(next);
}

void ResetFiles() {
    for (auto& [handle, file] : Files()) ::close(file.descriptor);
    Files().clear();
    CloseAllSearches();
    ResetAttributes();
    ResetPaths();
    SetLastError(ERROR_SUCCESS);
}

}  // namespace standin::detail

namespace standin {

int OpenFileHandleCount() {
    return static_cast<int>(detail::Files().size()) + detail::OpenSearchCount();
}

}  // namespace standin

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    using namespace standin::detail;
    const std::wstring_view path = lpFileName != nullptr ? lpFileName : L"";
    if (FailWithLastError("CreateFileW", path, ERROR_ACCESS_DENIED)) return INVALID_HANDLE_VALUE;
    const DWORD access = dwDesiredAccess & (kAccessRead | kAccessWrite);
    const bool truncatesWithoutWrite = dwCreationDisposition == TRUNCATE_EXISTING && !(access & kAccessWrite);
    if (!IsValidDisposition(dwCreationDisposition) || truncatesWithoutWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    ResolvedPath resolved;
    DWORD error = ResolvePath(path, resolved);
    bool exists = false;
    if (error == ERROR_SUCCESS) {
        error = CheckOpen(resolved, access, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes, exists);
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    const int descriptor = ::open(resolved.host.c_str(), OpenFlags(access, dwCreationDisposition), 0666);
    if (descriptor < 0) {
        SetLastError(ErrorOfErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (!exists) {
        KeepAttributes(resolved.host, dwFlagsAndAttributes);
    } else if (dwCreationDisposition == CREATE_ALWAYS) {
        KeepAttributes(resolved.host, KeptAttributes(resolved.host) | dwFlagsAndAttributes);
    }
    const HANDLE handle = NewHandleValue();
    Files()[handle] = OpenFile{std::wstring(path), resolved.host, access, dwShareMode, descriptor};
    const bool openedExisting =
        exists && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(openedExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
    using namespace standin::detail;
    OpenFile* file = Find(hFile);
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
    if (FailWithLastError("ReadFile", SubjectOf(file), ERROR_READ_FAULT)) return FALSE;
    DWORD error = ERROR_SUCCESS;
    if (file == nullptr) {
        error = ERROR_INVALID_HANDLE;
    } else if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0)) {
        error = ERROR_INVALID_PARAMETER;
    } else if (!(file->access & kAccessRead)) {
        error = ERROR_ACCESS_DENIED;
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    auto* bytes = static_cast<char*>(lpBuffer);
    DWORD total = 0;
    while (total < nNumberOfBytesToRead) {
        const ssize_t got = ::read(file->descriptor, bytes + total, nNumberOfBytesToRead - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            SetLastError(ERROR_READ_FAULT);
            return FALSE;
        }
        if (got == 0) break;  // the end of the file: success with fewer bytes
        total += static_cast<DWORD>(got);
    }
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = total;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
    using namespace standin::detail;
    OpenFile* file = Find(hFile);
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
    if (FailWithLastError("WriteFile", SubjectOf(file), ERROR_WRITE_FAULT)) return FALSE;
    DWORD error = ERROR_SUCCESS;
    if (file == nullptr) {
        error = ERROR_INVALID_HANDLE;
    } else if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite > 0)) {
        error = ERROR_INVALID_PARAMETER;
    } else if (!(file->access & kAccessWrite)) {
        error = ERROR_ACCESS_DENIED;
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    const auto* bytes = static_cast<const char*>(lpBuffer);
    DWORD total = 0;
    while (total < nNumberOfBytesToWrite) {
        const ssize_t put = ::write(file->descriptor, bytes + total, nNumberOfBytesToWrite - total);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            SetLastError(put < 0 && errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
            if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = total;
            return FALSE;
        }
        total += static_cast<DWORD>(put);
    }
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = total;
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    using namespace standin::detail;
    OpenFile* file = Find(hFile);
    if (FailWithLastError("GetFileSize", SubjectOf(file), ERROR_ACCESS_DENIED)) return INVALID_FILE_SIZE;
    struct stat info {};
    if (file == nullptr || ::fstat(file->descriptor, &info) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    // A size whose low part is 0xFFFFFFFF is told from a failure by the last error.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL CloseHandle(HANDLE hObject) {
    using namespace standin::detail;
    OpenFile* file = Find(hObject);
    if (file == nullptr) {
        standin::detail::ShouldFail("CloseHandle");
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An injected failure still releases the handle, so a fault never makes the stand-in leak.
    const bool fail = FailWithLastError("CloseHandle", file->path, ERROR_INVALID_HANDLE);
    ::close(file->descriptor);
    Files().erase(hObject);
    return fail ? FALSE : TRUE;
}
