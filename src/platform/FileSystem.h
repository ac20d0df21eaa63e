// The file-system calls the codec, discovery and backups rely on, behind owners that close what
// they open. Every path is given to the system in its "\\?\" form once it is too long for the
// classic limit (ExtendedLengthPath), so a deep file is reached like any other.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/UniqueHandle.h"
#include "platform/winapi.h"

namespace linemender {

// The full path of a path (GetFullPathNameW): joined to the current folder when relative, "." and
// ".." applied, separators made single backslashes. Empty when the call fails.
std::wstring FullPathName(const std::wstring& path);

// The path with each name in its short (8.3) form where it has one (GetShortPathNameW); empty when
// the call fails.
std::wstring ShortPathName(const std::wstring& path);

// Which file an open reached: the volume and the file's index on it. Two opens of one file, by any
// name or link, have the same identity.
struct FileIdentity {
    DWORD Volume = 0;
    std::uint64_t Index = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

struct FileInformation {
    DWORD Attributes = 0;
    FileIdentity Identity;
    DWORD Links = 0;  // hard links: names the file has
    FILETIME LastWrite{};
    std::uint64_t Size = 0;  // in bytes, all 64 bits of it
    bool IsFolder() const { return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool IsReparsePoint() const { return (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};

// An open file or folder; closed when the object ends. An open is exclusive (share mode 0) unless
// told otherwise.
class FileHandle {
public:
    FileHandle() = default;

    // An open of a file or folder by path: flags are CreateFileW's (FILE_FLAG_OPEN_REPARSE_POINT, FILE_FLAG_BACKUP_SEMANTICS,
    // attributes). error receives GetLastError() when the open fails.
    static FileHandle OpenWith(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                               DWORD& error);
    // A new file of that bare name (taken exactly: trailing dots and spaces stay) in the open
    // folder, never over anything, a dangling link included; exclusive (share mode 0), access as
    // asked (READ_CONTROL, WRITE_DAC and WRITE_OWNER for FileSecurity). Wherever the folder's
    // path leads now, the file is made in the folder held. error receives the Win32 code; a
    // taken name answers ERROR_FILE_EXISTS, as CreateFileW's CREATE_NEW does.
    // Open the folder for it with OpenWith(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
    // OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, error): the link
    // itself is not followed (check Facts for FILE_ATTRIBUTE_REPARSE_POINT), and the missing
    // FILE_SHARE_DELETE keeps the folder from being renamed, moved or deleted while held. Its
    // access must hold read data (GENERIC_READ, FILE_LIST_DIRECTORY): an open with attribute or
    // control rights alone takes no part in sharing, and its share mode then protects nothing.
    // With a descriptor (FileSecurity::ForNewFile) the file has that owner and DACL from its
    // creation on; an owner the caller may not assign fails the create (ERROR_INVALID_OWNER).
    static FileHandle CreateIn(const FileHandle& folder, const std::wstring& name, DWORD access, DWORD attributes,
                               DWORD& error, PSECURITY_DESCRIPTOR descriptor = nullptr);
    // The attributes alone, which one query tells.
    bool Attributes(DWORD& attributes) const;

    bool IsOpen() const { return static_cast<bool>(handle_); }
    bool Read(void* buffer, DWORD count, DWORD& read);
    bool Write(const void* buffer, DWORD count);
    // The low 32 bits of the size; false when the platform answers INVALID_FILE_SIZE.
    bool Size(DWORD& size);
    bool Information(FileInformation& information) const;
    // The same but the identity (left as it is): what the system tells from the open itself. The
    // volume's serial number, which the identity needs, is a question to the volume: under Wine a
    // request to another process, for every file.
    bool Facts(FileInformation& information) const;
    // Of those, only the hard links and the size, which one query tells.
    bool LinksAndSize(FileInformation& information) const;
    // Where the open landed, links resolved, without the "\\?\" form ("\\server\share\..." for a
    // network path); empty when the system cannot tell.
    std::wstring FinalPath() const;
    // The open's name on its volume, from the volume's root (\dir\file), links resolved;
    // empty when the system cannot tell.
    std::wstring NameOnVolume() const;
    // Whether no account but LocalSystem, the Administrators group or TrustedInstaller may change
    // the file or link: one of them owns it and its DACL grants no other account write data,
    // append data, write attributes, write DAC or write owner (nor the generic rights holding
    // them). False when the owner or DACL cannot be read (the open needs READ_CONTROL).
    bool IsChangeableOnlyByTrustedAccounts() const;
    bool Rewind();
    bool TruncateHere();  // the end of the file where the file pointer is
    // Attributes (0 leaves them) and last write time (zero leaves it); needs FILE_WRITE_ATTRIBUTES.
    bool SetBasicInformation(DWORD attributes, const FILETIME& lastWrite);
    // The file goes when its last handle is closed; needs DELETE.
    bool MarkForDeletion();
    void Close() { handle_.Close(); }

private:
    friend class FileSecurity;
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

DWORD ReadFileAttributes(const std::wstring& path);  // INVALID_FILE_ATTRIBUTES when missing

}  // namespace linemender
