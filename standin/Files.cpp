// Stands in for Windows in the host build.
// Open files of the stand-in: CreateFileW with its dispositions, sharing, the kept read-only bit,
// folders (FILE_FLAG_BACKUP_SEMANTICS) and links opened themselves (FILE_FLAG_OPEN_REPARSE_POINT),
// then reading, writing, size and closing on the handle. Sharing is decided per entry, however it
// is reached (RealKey), as Windows decides it per file. A link or a folder opened itself holds no
// data here: reading or writing its handle fails. A link is opened itself only to be looked at
// (OPEN_EXISTING or OPEN_ALWAYS); other dispositions on it are refused. CREATE_NEW without
// FILE_FLAG_OPEN_REPARSE_POINT on a dangling link fails with ERROR_FILE_EXISTS here, where
// Windows would create the link's target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "standin/FilesInternal.h"
#include "standin/Internal.h"
#include "standin/control.h"

namespace standin::detail {
namespace {

constexpr DWORD kErrorCantResolveFilename = 1921;  // ERROR_CANT_RESOLVE_FILENAME: links that loop

std::map<HANDLE, OpenFile>& Files() {
    static std::map<HANDLE, OpenFile> files;
    return files;
}

OpenFile* Find(HANDLE handle) {
    return FindOpenFile(handle);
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
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_INVALID_NAME;
        case ELOOP:
            return kErrorCantResolveFilename;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

bool IsValidDisposition(DWORD disposition) {
    return disposition >= CREATE_NEW && disposition <= TRUNCATE_EXISTING;
}

// What an open reaches: the link itself, a folder, or a file (or its place).
enum class Reached { Link, Folder, File };

// The key of the entry a path reaches, worked out once per open: it costs host calls.
class KeyOnce {
public:
    explicit KeyOnce(const std::filesystem::path& host) : host_(host) {}
    const std::filesystem::path& operator()() {
        if (!key_) key_ = RealKey(host_);
        return *key_;
    }
    void Set(std::filesystem::path key) { key_ = std::move(key); }

private:
    const std::filesystem::path& host_;
    std::optional<std::filesystem::path> key_;
};

// A host descriptor closed unless it is taken.
class HostDescriptor {
public:
    HostDescriptor() = default;
    HostDescriptor(const HostDescriptor&) = delete;
    HostDescriptor& operator=(const HostDescriptor&) = delete;
    ~HostDescriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    void Hold(int descriptor) { descriptor_ = descriptor; }
    int Get() const { return descriptor_; }
    int Take() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_ = -1;
};

// What the path names, from one look at the entry itself (seen, null when there is none): a
// link's target takes another look.
EntryKind KindSeen(const std::filesystem::path& host, const struct stat* seen) {
    if (seen == nullptr || S_ISLNK(seen->st_mode)) return KindOf(host);
    return S_ISDIR(seen->st_mode) ? EntryKind::Folder : EntryKind::File;
}

// The checks Windows makes before it touches the file; ERROR_SUCCESS when the open may go on.
DWORD CheckOpen(const ResolvedPath& resolved, const struct stat* seen, DWORD access, DWORD share, DWORD disposition,
                DWORD flags, Reached& reached, bool& exists, KeyOnce& key) {
    const bool backup = (flags & FILE_FLAG_BACKUP_SEMANTICS) != 0;
    const bool link = seen != nullptr && S_ISLNK(seen->st_mode);
    if ((flags & FILE_FLAG_OPEN_REPARSE_POINT) && link) {
        reached = Reached::Link;
        exists = true;
        if (disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
        if (disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS) return ERROR_ACCESS_DENIED;
        if (LinkIsFolder(resolved.host) && !backup) return ERROR_ACCESS_DENIED;
        return SharingAllows(LinkKey(resolved.host), access, share) ? ERROR_SUCCESS : ERROR_SHARING_VIOLATION;
    }
    const EntryKind kind = KindSeen(resolved.host, seen);
    if (resolved.driveRoot || kind == EntryKind::Folder) {
        reached = Reached::Folder;
        exists = true;
        if (!backup || (access & kAccessWrite)) return ERROR_ACCESS_DENIED;
        if (disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
        if (disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS) return ERROR_ACCESS_DENIED;
        return SharingAllows(key(), access, share) ? ERROR_SUCCESS : ERROR_SHARING_VIOLATION;
    }
    reached = Reached::File;
    if (kind == EntryKind::MissingFolder) return ERROR_PATH_NOT_FOUND;
    exists = kind == EntryKind::File;
    if (disposition == CREATE_NEW && (exists || link)) return ERROR_FILE_EXISTS;
    if ((disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) && !exists) return ERROR_FILE_NOT_FOUND;
    if (exists) {
        const DWORD kept = KeptAttributes(resolved.host);
        const bool replaces = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
        if ((kept & FILE_ATTRIBUTE_READONLY) && ((access & kAccessWrite) || replaces)) return ERROR_ACCESS_DENIED;
        // Replacing a hidden or system file needs the same bits asked for again.
        const DWORD guarded = kept & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        if (disposition == CREATE_ALWAYS && (flags & guarded) != guarded) return ERROR_ACCESS_DENIED;
    }
    if (exists && !SharingAllows(key(), access, share)) return ERROR_SHARING_VIOLATION;
    return ERROR_SUCCESS;
}

int OpenFlags(DWORD access, DWORD disposition, Reached reached) {
    int flags = O_CLOEXEC;
    if (reached == Reached::Link) return flags | O_PATH | O_NOFOLLOW;
    if (reached == Reached::Folder) return flags | O_PATH | O_DIRECTORY;
    if ((access & kAccessRead) && (access & kAccessWrite)) {
        flags |= O_RDWR;
    } else if (access & kAccessWrite) {
        flags |= O_WRONLY;
    } else if (access & kAccessRead) {
        flags |= O_RDONLY;
    } else {
        flags |= O_PATH;  // attributes, owner, identity: no data
    }
    switch (disposition) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            flags |= O_TRUNC;
            break;
        default:
            break;
    }
    // O_PATH takes no creation flags: a missing file is made first.
    if ((flags & O_PATH) && (flags & O_CREAT)) flags = (flags & ~O_PATH) | O_RDONLY;
    return flags;
}

}  // namespace

DWORD RightsOf(DWORD desired) {
    DWORD rights = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_ALL);
    if (desired & GENERIC_ALL) rights |= FILE_ALL_ACCESS;
    if (desired & GENERIC_READ) rights |= FILE_GENERIC_READ;
    if (desired & GENERIC_WRITE) rights |= FILE_GENERIC_WRITE;
    return rights;
}

HANDLE AddOpenFile(OpenFile file) {
    const HANDLE handle = NewHandleValue();
    Files()[handle] = std::move(file);
    return handle;
}

OpenFile* FindOpenFile(HANDLE handle) {
    const auto found = Files().find(handle);
    return found == Files().end() ? nullptr : &found->second;
}

bool AnyOpenOn(const std::filesystem::path& key) {
    for (const auto& [handle, file] : Files()) {
        if (file.key == key) return true;
    }
    return false;
}

bool SharingAllows(const std::filesystem::path& key, DWORD access, DWORD share) {
    // An open without read, write or delete access takes no part in sharing, either way.
    constexpr DWORD kShared = kAccessRead | kAccessWrite | kAccessDelete;
    if ((access & kShared) == 0) return true;
    for (const auto& [handle, file] : Files()) {
        if ((file.access & kShared) == 0 || file.key != key) continue;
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
    ResetLinks();
    ResetSecurity();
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
    const DWORD access = dwDesiredAccess & (kAccessRead | kAccessWrite | kAccessDelete);
    const bool truncatesWithoutWrite = dwCreationDisposition == TRUNCATE_EXISTING && !(access & kAccessWrite);
    if (!IsValidDisposition(dwCreationDisposition) || truncatesWithoutWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    ResolvedPath resolved;
    DWORD error = ResolvePath(path, resolved);
    bool exists = false;
    Reached reached = Reached::File;
    KeyOnce key(resolved.host);
    struct stat state = resolved.state;
    const bool seen = error == ERROR_SUCCESS && (resolved.seen || ::lstat(resolved.host.c_str(), &state) == 0);
    HostDescriptor early;
    // An existing file opened without creating or truncating is opened before the checks, which
    // then take its key from the open: no side effect, and two host calls fewer. A refused open
    // closes it again.
    const bool plainOpen = dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == OPEN_ALWAYS;
    if (seen && S_ISREG(state.st_mode) && plainOpen) {
        early.Hold(::open(resolved.host.c_str(), OpenFlags(access, OPEN_EXISTING, Reached::File), 0666));
        if (early.Get() >= 0) {
            if (std::filesystem::path real = DescriptorPath(early.Get()); !real.empty()) key.Set(std::move(real));
        }
    }
    if (error == ERROR_SUCCESS) {
        error = CheckOpen(resolved, seen ? &state : nullptr, access, dwShareMode, dwCreationDisposition,
                          dwFlagsAndAttributes, reached, exists, key);
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    const int descriptor = early.Get() >= 0 && reached == Reached::File
                               ? early.Take()
                               : ::open(resolved.host.c_str(), OpenFlags(access, dwCreationDisposition, reached), 0666);
    if (descriptor < 0) {
        SetLastError(ErrorOfErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (reached == Reached::File && !exists) {
        KeepAttributes(resolved.host, dwFlagsAndAttributes);
        InheritSecurity(key());
        GiveShortName(key());
        NoteNewEntry(resolved.host);
    } else if (reached == Reached::File && dwCreationDisposition == CREATE_ALWAYS) {
        KeepAttributes(resolved.host, KeptAttributes(resolved.host) | dwFlagsAndAttributes);
    }
    const HANDLE handle = NewHandleValue();
    OpenFile& file = Files()[handle];
    file.path = std::wstring(path);
    file.host = resolved.host;
    file.key = reached == Reached::Link ? LinkKey(resolved.host) : key();
    file.access = access;
    file.rights = RightsOf(dwDesiredAccess);
    file.share = dwShareMode;
    file.descriptor = descriptor;
    file.link = reached == Reached::Link;
    file.folder = reached == Reached::Folder;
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
    } else if (file->link || file->folder) {
        error = ERROR_INVALID_FUNCTION;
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
    } else if (file->link || file->folder) {
        error = ERROR_INVALID_FUNCTION;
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
    const bool deletes = file->deleteOnClose;
    const std::filesystem::path key = file->key;
    // Where the entry is now, renames included: asked only of a handle that deletes on close.
    std::filesystem::path entry;
    if (deletes) entry = file->link ? file->key : DescriptorPath(file->descriptor);
    ::close(file->descriptor);
    Files().erase(hObject);
    if (deletes) {
        // The disposition is the file's: it goes when its last handle closes.
        for (auto& [other, open] : Files()) {
            if (open.key != key) continue;
            open.deleteOnClose = true;
            return fail ? FALSE : TRUE;
        }
        DeleteWhenUnused(key, entry);
    }
    return fail ? FALSE : TRUE;
}
