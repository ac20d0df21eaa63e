#include "platform/FileSystem.h"

namespace linemender {
namespace {

DirectoryEntry EntryOf(const WIN32_FIND_DATAW& data) {
    return DirectoryEntry{std::wstring(data.cFileName), data.dwFileAttributes};
}

}  // namespace

FileHandle FileHandle::Open(const std::wstring& path, DWORD access, DWORD disposition, DWORD share) {
    return FileHandle(CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool FileHandle::Read(void* buffer, DWORD count, DWORD& read) {
    read = 0;
    return ReadFile(handle_.Get(), buffer, count, &read, nullptr) != 0;
}

bool FileHandle::Write(const void* buffer, DWORD count) {
    DWORD written = 0;
    return WriteFile(handle_.Get(), buffer, count, &written, nullptr) != 0;
}

bool FileHandle::Size(DWORD& size) {
    size = GetFileSize(handle_.Get(), nullptr);
    return size != INVALID_FILE_SIZE;
}

std::vector<DirectoryEntry> SearchDirectory(const std::wstring& pattern) {
    std::vector<DirectoryEntry> entries;
    WIN32_FIND_DATAW data{};
    const SearchHandle search(FindFirstFileW(pattern.c_str(), &data));
    if (!search) return entries;
    do {
        entries.push_back(EntryOf(data));
    } while (FindNextFileW(search.Get(), &data) != 0);
    return entries;
}

bool SearchFindsEntry(const std::wstring& path) {
    WIN32_FIND_DATAW data{};
    const SearchHandle search(FindFirstFileW(path.c_str(), &data));
    return static_cast<bool>(search);
}

bool CopyFileTo(const std::wstring& from, const std::wstring& to, bool failIfExists, DWORD& error) {
    error = ERROR_SUCCESS;
    if (CopyFileW(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE) != 0) return true;
    error = GetLastError();
    return false;
}

DWORD ReadFileAttributes(const std::wstring& path) {
    return GetFileAttributesW(path.c_str());
}

bool WriteFileAttributes(const std::wstring& path, DWORD attributes) {
    return SetFileAttributesW(path.c_str(), attributes) != 0;
}

bool RemoveFile(const std::wstring& path) {
    return DeleteFileW(path.c_str()) != 0;
}

}  // namespace linemender
