// The file-system calls the codec, discovery and backups rely on, behind owners that close what
// they open.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/winapi.h"

namespace linemender {

// An open file; closed when the owner ends. Every open is exclusive (share mode 0).
class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    FileHandle& operator=(FileHandle&& other) noexcept;

    // access GENERIC_READ or GENERIC_WRITE; disposition OPEN_EXISTING, CREATE_ALWAYS or TRUNCATE_EXISTING.
    static FileHandle Open(const std::wstring& path, DWORD access, DWORD disposition);

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Read(void* buffer, DWORD count, DWORD& read);
    bool Write(const void* buffer, DWORD count);
    // The low 32 bits of the size; false when the platform answers INVALID_FILE_SIZE.
    bool Size(DWORD& size);
    void Close();

private:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

struct DirectoryEntry {
    std::wstring Name;
    DWORD Attributes = 0;
    bool IsDirectory() const { return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// Every entry a directory search for the pattern (folder plus wildcard name) finds, in the
// system's order; none when nothing is found or the folder is missing.
std::vector<DirectoryEntry> SearchDirectory(const std::wstring& pattern);
// Whether a directory search for the path finds anything, a file or a folder.
bool SearchFindsEntry(const std::wstring& path);

// CopyFileW; on failure error holds GetLastError().
bool CopyFileTo(const std::wstring& from, const std::wstring& to, bool failIfExists, DWORD& error);
DWORD ReadFileAttributes(const std::wstring& path);  // INVALID_FILE_ATTRIBUTES when missing
bool WriteFileAttributes(const std::wstring& path, DWORD attributes);
bool RemoveFile(const std::wstring& path);

}  // namespace linemender
