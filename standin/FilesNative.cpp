// Stands in for Windows in the host build.
// NtCreateFile relative to an open folder, as the library uses it: FILE_CREATE of a file
// (FILE_NON_DIRECTORY_FILE) whose ObjectName is a bare name in the folder RootDirectory holds.
// The folder is reached through its open handle, wherever it has been moved since, and the name
// is taken exactly (no trimming of dots or spaces; a short name does not name an entry here). A name is never created over
// anything, a dangling link included. Not modelled (STATUS_INVALID_PARAMETER): other dispositions,
// folders, absolute object names, names holding a separator. With OBJ_CASE_INSENSITIVE an entry
// whose name differs only in case takes the name, as it does on Windows. A SecurityDescriptor must be self-relative and is taken as it is.
// RtlNtStatusToDosError knows the statuses the stand-in answers.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "standin/FilesInternal.h"
#include "standin/HostText.h"
#include "standin/Internal.h"
#include "standin/control.h"

namespace standin::detail {
namespace {

constexpr NTSTATUS kStatusSuccess = 0;
constexpr auto Status(std::uint32_t value) {
    return static_cast<NTSTATUS>(value);
}
const NTSTATUS kInvalidHandle = Status(0xC0000008u);
const NTSTATUS kInvalidParameter = Status(0xC000000Du);
const NTSTATUS kAccessDenied = Status(0xC0000022u);
const NTSTATUS kNameInvalid = Status(0xC0000033u);
const NTSTATUS kNameNotFound = Status(0xC0000034u);
const NTSTATUS kNameCollision = Status(0xC0000035u);
const NTSTATUS kPathNotFound = Status(0xC000003Au);
const NTSTATUS kSharingViolation = Status(0xC0000043u);
const NTSTATUS kInvalidOwner = Status(0xC000005Au);
const NTSTATUS kInvalidSecurityDescriptor = Status(0xC0000079u);
const NTSTATUS kDiskFull = Status(0xC000007Fu);
const NTSTATUS kNotADirectory = Status(0xC0000103u);
// A Win32 code carried as a status (FACILITY_NTWIN32): RtlNtStatusToDosError gives it back.
constexpr std::uint32_t kWin32Status = 0xC0070000u;
constexpr DWORD kErrorDirectory = 267;                // ERROR_DIRECTORY
constexpr DWORD kErrorInvalidSecurityDescriptor = 1338;  // ERROR_INVALID_SECURITY_DESCR

struct StatusError {
    NTSTATUS status;
    DWORD error;
};
const StatusError kStatusErrors[] = {
    {kInvalidHandle, ERROR_INVALID_HANDLE},
    {kInvalidParameter, ERROR_INVALID_PARAMETER},
    {kAccessDenied, ERROR_ACCESS_DENIED},
    {kNameInvalid, ERROR_INVALID_NAME},
    {kNameNotFound, ERROR_FILE_NOT_FOUND},
    {kNameCollision, ERROR_ALREADY_EXISTS},
    {kPathNotFound, ERROR_PATH_NOT_FOUND},
    {kSharingViolation, ERROR_SHARING_VIOLATION},
    {kInvalidOwner, ERROR_INVALID_OWNER},
    {kInvalidSecurityDescriptor, kErrorInvalidSecurityDescriptor},
    {kDiskFull, ERROR_DISK_FULL},
    {kNotADirectory, kErrorDirectory},
};

// The status an injected fault answers: the one that maps to its code.
NTSTATUS StatusOfError(DWORD error) {
    if (error == 0 || error == ERROR_ACCESS_DENIED) return kAccessDenied;
    if (error == ERROR_FILE_EXISTS) return kNameCollision;
    for (const StatusError& pair : kStatusErrors) {
        if (pair.error == error) return pair.status;
    }
    return Status(kWin32Status | (error & 0xFFFFu));
}

NTSTATUS StatusOfErrno(int error) {
    switch (error) {
        case EEXIST:
            return kNameCollision;
        case ENOENT:
            return kPathNotFound;  // the folder was deleted while held
        case ENOSPC:
            return kDiskFull;
        case ENAMETOOLONG:
            return kNameInvalid;
        default:
            return kAccessDenied;
    }
}

bool IsBareName(std::wstring_view name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    for (const wchar_t c : name) {
        if (static_cast<std::uint32_t>(c) < 0x20) return false;
        if (std::wstring_view(L"\\/<>:\"|?*").find(c) != std::wstring_view::npos) return false;
    }
    return true;
}

std::wstring_view NameOf(const OBJECT_ATTRIBUTES& object) {
    const UNICODE_STRING* text = object.ObjectName;
    if (text == nullptr || text->Buffer == nullptr || text->Length % 2 != 0) return {};
    return std::wstring_view(text->Buffer, text->Length / sizeof(WCHAR));
}

NTSTATUS CheckRequest(const OBJECT_ATTRIBUTES* object, ULONG disposition, ULONG options, const OpenFile*& folder) {
    if (object == nullptr || object->Length != sizeof(OBJECT_ATTRIBUTES) || object->RootDirectory == nullptr) {
        return kInvalidParameter;
    }
    if (disposition != FILE_CREATE || !(options & FILE_NON_DIRECTORY_FILE)) return kInvalidParameter;
    folder = FindOpenFile(object->RootDirectory);
    if (folder == nullptr) return kInvalidHandle;
    if (!folder->folder || folder->link) return kNotADirectory;
    return IsBareName(NameOf(*object)) ? kStatusSuccess : kNameInvalid;
}

// Who sees the new file through sharing: read and write as CreateFileW's opens record them.
DWORD SharingAccessOf(ACCESS_MASK access) {
    DWORD shared = access & (GENERIC_READ | GENERIC_WRITE | DELETE);
    if (access & (FILE_READ_DATA | GENERIC_ALL)) shared |= kAccessRead;
    if (access & (FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_ALL)) shared |= kAccessWrite;
    return shared;
}

int OpenFlagsOf(DWORD shared) {
    const int flags = O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    if ((shared & kAccessRead) && (shared & kAccessWrite)) return flags | O_RDWR;
    return flags | ((shared & kAccessWrite) ? O_WRONLY : O_RDONLY);
}

NTSTATUS SecurityFor(const OBJECT_ATTRIBUTES& object, EntrySecurity& security) {
    if (object.SecurityDescriptor == nullptr) return kStatusSuccess;
    if (!ReadSelfRelative(object.SecurityDescriptor, security)) return kInvalidSecurityDescriptor;
    // LocalSystem may give a new file only itself or Administrators as its owner.
    const bool assignable = security.owner == Owner::System || security.owner == Owner::Administrators;
    return assignable ? kStatusSuccess : kInvalidOwner;
}

NTSTATUS Create(const OBJECT_ATTRIBUTES& object, const OpenFile& folder, ACCESS_MASK access, ULONG attributes,
                HANDLE& out) {
    EntrySecurity security;
    if (const NTSTATUS status = SecurityFor(object, security); status != kStatusSuccess) return status;
    const std::wstring name(NameOf(object));
    if ((object.Attributes & OBJ_CASE_INSENSITIVE) != 0 &&
        !EntryNameNoCaseIn(folder.descriptor, name).empty()) {
        return kNameCollision;
    }
    const DWORD shared = SharingAccessOf(access);
    const int descriptor = ::openat(folder.descriptor, Utf16ToUtf8Name(name).c_str(), OpenFlagsOf(shared), 0666);
    if (descriptor < 0) return StatusOfErrno(errno);
    OpenFile file;
    file.path = folder.path + L"\\" + name;
    file.host = DescriptorPath(descriptor);
    file.key = file.host;
    file.access = shared;
    file.rights = RightsOf(access);
    file.descriptor = descriptor;
    KeepAttributes(file.host, attributes & kKeptAttributes);
    if (object.SecurityDescriptor != nullptr) {
        SetSecurityOf(file.key, security);
    } else {
        InheritSecurity(file.key);
    }
    GiveShortName(file.key);
    NoteNewEntryIn(folder.descriptor, name);
    out = AddOpenFile(std::move(file));
    return kStatusSuccess;
}

}  // namespace
}  // namespace standin::detail

NTSTATUS NTAPI NtCreateFile(PHANDLE FileHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                            PIO_STATUS_BLOCK IoStatusBlock, PLARGE_INTEGER, ULONG FileAttributes, ULONG,
                            ULONG CreateDisposition, ULONG CreateOptions, PVOID, ULONG) {
    using namespace standin::detail;
    const OpenFile* folder = nullptr;
    NTSTATUS status = FileHandle != nullptr && IoStatusBlock != nullptr
                          ? CheckRequest(ObjectAttributes, CreateDisposition, CreateOptions, folder)
                          : kInvalidParameter;
    // The fault subject is the new file's path: the folder's as it was opened, then the name.
    std::wstring subject;
    if (folder != nullptr) subject = folder->path + L"\\" + std::wstring(NameOf(*ObjectAttributes));
    DWORD error = 0;
    if (ShouldFail("NtCreateFile", subject, error)) status = StatusOfError(error);
    HANDLE handle = nullptr;
    if (status == kStatusSuccess) status = Create(*ObjectAttributes, *folder, DesiredAccess, FileAttributes, handle);
    if (IoStatusBlock != nullptr) {
        IoStatusBlock->Status = status;
        IoStatusBlock->Information = status == kStatusSuccess ? FILE_CREATED : 0;
    }
    if (FileHandle != nullptr) *FileHandle = handle;
    return status;
}

ULONG NTAPI RtlNtStatusToDosError(NTSTATUS Status) {
    using namespace standin::detail;
    if (Status == kStatusSuccess) return ERROR_SUCCESS;
    const auto value = static_cast<std::uint32_t>(Status);
    if ((value & 0xFFFF0000u) == kWin32Status) return value & 0xFFFFu;
    for (const StatusError& pair : kStatusErrors) {
        if (pair.status == Status) return pair.error;
    }
    return ERROR_MR_MID_NOT_FOUND;
}
