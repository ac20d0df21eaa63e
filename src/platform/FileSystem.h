// The file-system calls the codec, discovery and backups rely on, behind owners that close what
// they open.
#pragma once

#include <string>
#include <vector>

#include "platform/UniqueHandle.h"
#include "platform/winapi.h"

namespace linemender {

// An open file; closed when the object ends. An open is exclusive (share mode 0) unless told otherwise.
class FileHandle {
public:
    FileHandle() = default;

    // access GENERIC_READ or GENERIC_WRITE; disposition OPEN_EXISTING, CREATE_ALWAYS or TRUNCATE_EXISTING.
    static FileHandle Open(const std::wstring& path, DWORD access, DWORD disposition, DWORD share = 0);

    bool IsOpen() const { return static_cast<bool>(handle_); }
    bool Read(void* buffer, DWORD count, DWORD& read);
    bool Write(const void* buffer, DWORD count);
    // The low 32 bits of the size; false when the platform answers INVALID_FILE_SIZE.
    bool Size(DWORD& size);
    void Close() { handle_.Close(); }

private:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileOwner handle_;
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
