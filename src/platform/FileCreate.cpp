// A new file created relative to an open folder: the folder is the one held, wherever its path
// leads now, so no link or swap put on the path since can redirect the creation.
#include <limits>

#include "platform/FileSystem.h"

namespace linemender {
namespace {

constexpr ULONG kCreateOptions = FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT;

// A bare name: no separator, so the folder held is the only one the call may reach.
bool IsBareName(const std::wstring& name) {
    return !name.empty() && name.find_first_of(L"\\/") == std::wstring::npos;
}

}  // namespace

FileHandle FileHandle::CreateIn(const FileHandle& folder, const std::wstring& name, DWORD access, DWORD attributes,
                                DWORD& error, PSECURITY_DESCRIPTOR descriptor) {
    constexpr std::size_t kLongestName = std::numeric_limits<USHORT>::max() / sizeof(WCHAR);
    if (!IsBareName(name) || name.size() > kLongestName) {
        error = name.size() > kLongestName ? ERROR_FILENAME_EXCED_RANGE : ERROR_INVALID_NAME;
        return FileHandle{};
    }
    const auto bytes = static_cast<USHORT>(name.size() * sizeof(WCHAR));
    UNICODE_STRING text{bytes, bytes, const_cast<WCHAR*>(name.c_str())};
    OBJECT_ATTRIBUTES object{sizeof(OBJECT_ATTRIBUTES), folder.handle_.Get(), &text, OBJ_CASE_INSENSITIVE, descriptor,
                             nullptr};
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    // SYNCHRONIZE: the synchronous I/O option needs it.
    const NTSTATUS result = NtCreateFile(&handle, access | SYNCHRONIZE, &object, &status, nullptr, attributes, 0,
                                         FILE_CREATE, kCreateOptions, nullptr, 0);
    if (!NT_SUCCESS(result)) {
        error = RtlNtStatusToDosError(result);
        // A taken name reads as CreateFileW's CREATE_NEW reports it.
        if (error == ERROR_ALREADY_EXISTS) error = ERROR_FILE_EXISTS;
        return FileHandle{};
    }
    error = ERROR_SUCCESS;
    return FileHandle(handle);
}

}  // namespace linemender
