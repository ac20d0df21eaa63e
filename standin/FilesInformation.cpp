// Stands in for Windows in the host build.
// What a file handle tells and changes beside its data: GetFileInformationByHandle (attributes,
// volume and file index, hard links), GetFinalPathNameByHandleW, GetFileInformationByHandleEx for
// the name on its volume, the file pointer and end of file, and SetFileInformationByHandle for
// basic information and the delete disposition. Each mapped drive stands for a volume of its own
// in names; the volume serial number stays the host's device number. The volume
// serial number is the host device number and the file index its inode number. A folder reports
// one link, as NTFS folders do. Of the four times in FILE_BASIC_INFO only LastWriteTime is kept;
// a file whose delete disposition is set stays open to new opens until it goes, where Windows
// would refuse them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstddef>
#include <system_error>

#include "standin/FilesInternal.h"
#include "standin/Internal.h"

namespace standin::detail {
namespace {

namespace fs = std::filesystem;

std::wstring_view SubjectOf(const OpenFile* file) {
    return file != nullptr ? std::wstring_view(file->path) : std::wstring_view();
}

LONGLONG QuadOf(const FILETIME& time) {
    return static_cast<LONGLONG>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// A FILETIME count as the host's file time.
fs::file_time_type HostTimeOf(LONGLONG ticks) {
    constexpr LONGLONG kUnixEpoch = 116444736000000000LL;
    const std::chrono::duration<LONGLONG, std::ratio<1, 10000000>> sinceUnix(ticks - kUnixEpoch);
    const auto system = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceUnix));
    return std::chrono::file_clock::from_sys(system);
}

// Through the descriptor where it holds data, else by where the entry is now.
void SetWriteTime(const OpenFile& file, LONGLONG ticks) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::file_clock::to_sys(HostTimeOf(ticks)).time_since_epoch());
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(since.count() / 1'000'000'000),
                                static_cast<long>(since.count() % 1'000'000'000)}};
    if (since.count() >= 0 && ::futimens(file.descriptor, times) == 0) return;
    std::error_code error;
    std::filesystem::last_write_time(DescriptorPath(file.descriptor), HostTimeOf(ticks), error);
}

// The handle, or null after setting ERROR_INVALID_HANDLE.
OpenFile* HandleOrFail(HANDLE handle) {
    OpenFile* file = FindOpenFile(handle);
    if (file == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

}  // namespace

fs::path DescriptorPath(int descriptor) {
    // One readlink, where the library's read_symlink asks about the link first: this is called on
    // every open and final-path query, and the benchmarks should measure the library.
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    std::string target(PATH_MAX, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < target.size()) return fs::path(target.substr(0, length));
        target.resize(target.size() * 2);
    }
}

void DeleteWhenUnused(const fs::path& key, const fs::path& entry) {
    if (AnyOpenOn(key) || entry.empty()) return;
    std::error_code error;
    if (fs::remove(entry, error)) {
        ForgetAttributes(entry);
        ForgetEntry(key);
    }
}

}  // namespace standin::detail

BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
    using namespace standin::detail;
    OpenFile* file = FindOpenFile(hFile);
    if (FailWithLastError("GetFileInformationByHandle", SubjectOf(file), ERROR_ACCESS_DENIED)) return FALSE;
    if (HandleOrFail(hFile) == nullptr) return FALSE;
    if (lpFileInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return GetFileInformationOf(*file, *lpFileInformation) ? TRUE : FALSE;
}

namespace standin::detail {

bool GetFileInformationOf(const OpenFile& openFile, BY_HANDLE_FILE_INFORMATION& out) {
    const OpenFile* file = &openFile;
    struct stat info {};
    if (::fstat(file->descriptor, &info) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION result{};
    const bool folder = S_ISDIR(info.st_mode);
    result.dwFileAttributes = file->link ? LinkAttributes(file->host) : ReportedAttributes(file->key, folder);
    result.ftLastWriteTime = HostFileTime(info.st_mtim);
    result.ftLastAccessTime = HostFileTime(info.st_atim);
    result.ftCreationTime = result.ftLastWriteTime;
    result.dwVolumeSerialNumber = static_cast<DWORD>(info.st_dev);
    const auto size = folder ? 0u : static_cast<std::uint64_t>(info.st_size);
    result.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    result.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    result.nNumberOfLinks = folder ? 1u : static_cast<DWORD>(info.st_nlink);
    const auto index = static_cast<std::uint64_t>(info.st_ino);
    result.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    result.nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFu);
    out = result;
    return true;
}

}  // namespace standin::detail

DWORD GetFinalPathNameByHandleW(HANDLE hFile, LPWSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags) {
    using namespace standin::detail;
    OpenFile* file = FindOpenFile(hFile);
    if (FailWithLastError("GetFinalPathNameByHandleW", SubjectOf(file), ERROR_ACCESS_DENIED)) return 0;
    if (HandleOrFail(hFile) == nullptr) return 0;
    // Only the normalized name on its drive letter is modelled.
    if (dwFlags != (FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::filesystem::path where = file->link ? file->key : DescriptorPath(file->descriptor);
    const std::wstring windows = WindowsPathOfHost(where);
    if (windows.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    const std::wstring final = L"\\\\?\\" + windows;
    // Too small a buffer answers the size needed, its terminator counted.
    if (lpszFilePath == nullptr || cchFilePath < final.size() + 1) return static_cast<DWORD>(final.size() + 1);
    std::copy(final.begin(), final.end(), lpszFilePath);
    lpszFilePath[final.size()] = L'\0';
    return static_cast<DWORD>(final.size());
}

BOOL GetFileInformationByHandleEx(HANDLE hFile, FILE_INFO_BY_HANDLE_CLASS FileInformationClass,
                                  LPVOID lpFileInformation, DWORD dwBufferSize) {
    using namespace standin::detail;
    OpenFile* file = FindOpenFile(hFile);
    if (FailWithLastError("GetFileInformationByHandleEx", SubjectOf(file), ERROR_ACCESS_DENIED)) return FALSE;
    if (HandleOrFail(hFile) == nullptr) return FALSE;
    // The basic and standard facts are what GetFileInformationByHandle tells of them; of the other
    // classes only the name is modelled.
    const bool facts = FileInformationClass == FileBasicInfo || FileInformationClass == FileStandardInfo;
    if (facts && lpFileInformation != nullptr &&
        dwBufferSize >=
            (FileInformationClass == FileBasicInfo ? sizeof(FILE_BASIC_INFO) : sizeof(FILE_STANDARD_INFO))) {
        BY_HANDLE_FILE_INFORMATION all{};
        if (!GetFileInformationOf(*file, all)) return FALSE;
        if (FileInformationClass == FileBasicInfo) {
            auto& basic = *static_cast<FILE_BASIC_INFO*>(lpFileInformation);
            basic = FILE_BASIC_INFO{};
            basic.CreationTime.QuadPart = QuadOf(all.ftCreationTime);
            basic.LastAccessTime.QuadPart = QuadOf(all.ftLastAccessTime);
            basic.LastWriteTime.QuadPart = QuadOf(all.ftLastWriteTime);
            basic.ChangeTime.QuadPart = QuadOf(all.ftLastWriteTime);
            basic.FileAttributes = all.dwFileAttributes;
        } else {
            auto& standard = *static_cast<FILE_STANDARD_INFO*>(lpFileInformation);
            standard = FILE_STANDARD_INFO{};
            standard.EndOfFile.QuadPart =
                static_cast<LONGLONG>((static_cast<std::uint64_t>(all.nFileSizeHigh) << 32) | all.nFileSizeLow);
            standard.AllocationSize.QuadPart = standard.EndOfFile.QuadPart;
            standard.NumberOfLinks = all.nNumberOfLinks;
            standard.Directory = (all.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
        }
        return TRUE;
    }
    if (FileInformationClass != FileNameInfo || lpFileInformation == nullptr ||
        dwBufferSize < offsetof(FILE_NAME_INFO, FileName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::filesystem::path where = file->link ? file->key : DescriptorPath(file->descriptor);
    const std::wstring windows = WindowsPathOfHost(where);
    if (windows.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const std::wstring name = windows.size() > 3 ? windows.substr(2) : L"\\";  // "X:" taken off
    auto& info = *static_cast<FILE_NAME_INFO*>(lpFileInformation);
    info.FileNameLength = static_cast<DWORD>(name.size() * sizeof(WCHAR));
    const std::size_t room = (dwBufferSize - offsetof(FILE_NAME_INFO, FileName)) / sizeof(WCHAR);
    std::copy_n(name.begin(), std::min(room, name.size()), info.FileName);
    if (room < name.size()) {
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    using namespace standin::detail;
    OpenFile* file = FindOpenFile(hFile);
    if (FailWithLastError("SetFilePointer", SubjectOf(file), ERROR_ACCESS_DENIED)) return INVALID_SET_FILE_POINTER;
    if (HandleOrFail(hFile) == nullptr) return INVALID_SET_FILE_POINTER;
    const std::int64_t high = lpDistanceToMoveHigh != nullptr ? *lpDistanceToMoveHigh : (lDistanceToMove < 0 ? -1 : 0);
    const std::int64_t distance =
        lpDistanceToMoveHigh != nullptr ? (high << 32) | static_cast<DWORD>(lDistanceToMove) : lDistanceToMove;
    const int whence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    if (dwMoveMethod > FILE_END || file->link || file->folder) {
        SetLastError(dwMoveMethod > FILE_END ? ERROR_INVALID_PARAMETER : ERROR_INVALID_FUNCTION);
        return INVALID_SET_FILE_POINTER;
    }
    const off_t position = ::lseek(file->descriptor, static_cast<off_t>(distance), whence);
    if (position < 0) {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    const auto at = static_cast<std::uint64_t>(position);
    if (lpDistanceToMoveHigh != nullptr) *lpDistanceToMoveHigh = static_cast<LONG>(at >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(at & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE hFile) {
    using namespace standin::detail;
    OpenFile* file = FindOpenFile(hFile);
    if (FailWithLastError("SetEndOfFile", SubjectOf(file), ERROR_ACCESS_DENIED)) return FALSE;
    if (HandleOrFail(hFile) == nullptr) return FALSE;
    if (!(file->access & kAccessWrite) || file->link || file->folder) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const off_t position = ::lseek(file->descriptor, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(file->descriptor, position) != 0) {
        SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

BOOL SetFileInformationByHandle(HANDLE hFile, FILE_INFO_BY_HANDLE_CLASS FileInformationClass, LPVOID lpFileInformation,
                                DWORD dwBufferSize) {
    using namespace standin::detail;
    OpenFile* file = FindOpenFile(hFile);
    if (FailWithLastError("SetFileInformationByHandle", SubjectOf(file), ERROR_ACCESS_DENIED)) return FALSE;
    if (HandleOrFail(hFile) == nullptr) return FALSE;
    if (lpFileInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (FileInformationClass == FileBasicInfo && dwBufferSize >= sizeof(FILE_BASIC_INFO)) {
        if (!(file->rights & FILE_WRITE_ATTRIBUTES)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        const auto& basic = *static_cast<const FILE_BASIC_INFO*>(lpFileInformation);
        if (basic.FileAttributes != 0) KeepAttributesOf(file->key, basic.FileAttributes);
        if (basic.LastWriteTime.QuadPart > 0 && !file->link) SetWriteTime(*file, basic.LastWriteTime.QuadPart);
        return TRUE;
    }
    if (FileInformationClass == FileDispositionInfo && dwBufferSize >= sizeof(FILE_DISPOSITION_INFO)) {
        const auto& disposition = *static_cast<const FILE_DISPOSITION_INFO*>(lpFileInformation);
        if (!(file->rights & DELETE)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A read-only file cannot be deleted, whatever the handle may do.
        if (disposition.DeleteFile && (KeptAttributesOf(file->key) & FILE_ATTRIBUTE_READONLY)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        file->deleteOnClose = disposition.DeleteFile != 0;
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
