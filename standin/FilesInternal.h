// Stands in for Windows in the host build.
// Shared internals of the stand-in file system: path mapping, the attributes the stand-in keeps,
// open handles and their sharing.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "standin/control.h"
#include "standin/hostapi.h"

namespace standin::detail {

// ---- Paths.cpp
struct ResolvedPath {
    std::filesystem::path host;  // absolute, lexically normal host path
    bool driveRoot = false;      // the path names a drive's root folder
    bool seen = false;           // the entry exists as named, and state is what lstat told of it
    struct stat state {};
};
// Maps a Windows path to the host. Answers ERROR_SUCCESS, ERROR_PATH_NOT_FOUND (unmapped drive,
// empty path, or a full path of MAX_PATH characters or more without the "\\?\" form when
// classicLimit holds), ERROR_BAD_NETPATH (a network path) or ERROR_INVALID_NAME (a character
// names may not hold, wildcards included).
DWORD ResolvePath(std::wstring_view windowsPath, ResolvedPath& out, bool classicLimit = true);
// The Windows path ("X:\...") of a host path under a mapped drive, the drive with the longest
// folder winning; empty when no drive holds it.
std::wstring WindowsPathOfHost(const std::filesystem::path& host);
// Splits a search pattern into its folder (resolved) and its final name (as given, wildcards
// allowed there). An empty name answers ERROR_FILE_NOT_FOUND, as a search for "C:\dir\" does.
DWORD ResolvePattern(std::wstring_view pattern, ResolvedPath& folder, std::wstring& name);
constexpr DWORD kErrorBadNetPath = 53;  // ERROR_BAD_NETPATH
void ResetPaths();

// ---- What a resolved path names on the host.
enum class EntryKind { File, Folder, Missing, MissingFolder };
EntryKind KindOf(const std::filesystem::path& host);
// The error a missing entry of that kind gives: ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND.
DWORD MissingError(EntryKind kind);

// ---- NameLookup.cpp
// The name on disk of the host folder's entry whose name equals name without regard to case (the
// least of them when the host holds several); empty when none does or the folder cannot be read.
std::wstring EntryNameNoCase(const std::filesystem::path& folder, std::wstring_view name);
// The same for a folder held open by its descriptor.
std::wstring EntryNameNoCaseIn(int folder, std::wstring_view name);
// An entry the stand-in has just created after a miss of EntryNameNoCase in its folder.
void NoteNewEntry(const std::filesystem::path& entry);
void NoteNewEntryIn(int folder, std::wstring_view name);
void ResetNameLookup();

// ---- FilesLinks.cpp: links, owners and the keys that name one entry however it is reached.
// The entry a host path names with every link followed, and the entry itself when it is a link.
std::filesystem::path RealKey(const std::filesystem::path& host);
std::filesystem::path LinkKey(const std::filesystem::path& host);
bool IsLink(const std::filesystem::path& host);
// For a link: whether it stands for a folder, its reparse tag, and what GetFileAttributesW and a
// search report for it.
bool LinkIsFolder(const std::filesystem::path& host);
DWORD LinkTag(const std::filesystem::path& host);
DWORD LinkAttributes(const std::filesystem::path& host);
// Forgets the kind, owner and DACL kept for the entry of that key, once it is gone.
void ForgetEntry(const std::filesystem::path& key);
void ResetLinks();
void ResetSecurity();  // Security.cpp: SIDs not yet freed

// ---- Security.cpp: the accounts of control.h as SIDs in their documented layout.
using SidBytes = std::vector<BYTE>;
SidBytes SidOfAccount(Account account);
Account AccountOfSid(const SidBytes& sid);
// The size of a valid SID at sid (revision 1, at most 15 subauthorities), or 0.
std::size_t ValidSidSize(const void* sid);

// ---- ShortNames.cpp: 8.3 names, by the key of the entry (its folder's RealKey and its name).
void GiveShortName(const std::filesystem::path& key);
// The long name of the entry of the host folder whose short name is name; empty when none is.
std::wstring LongNameOf(const std::filesystem::path& folder, std::wstring_view name);
void ForgetShortName(const std::filesystem::path& key);
void ResetShortNames();

// ---- SecurityDescriptors.cpp: the owner and DACL kept per entry, by key (RealKey or LinkKey).
struct AceRecord {
    BYTE type = ACCESS_ALLOWED_ACE_TYPE;
    BYTE flags = 0;
    DWORD mask = 0;
    SidBytes sid;
};
struct EntrySecurity {
    Owner owner = Owner::Administrators;
    std::optional<std::vector<AceRecord>> dacl;  // nullopt: a null DACL
    bool daclProtected = false;
};
EntrySecurity SecurityOf(const std::filesystem::path& key);
void SetSecurityOf(const std::filesystem::path& key, const EntrySecurity& security);
Owner OwnerOf(const std::filesystem::path& key);
void SetOwnerOf(const std::filesystem::path& key, Owner owner);
// A new entry: owner Administrators and its folder's DACL as it stands.
void InheritSecurity(const std::filesystem::path& key);
// The owner and DACL of a self-relative security descriptor as NtCreateFile takes it; false when
// it is not one.
bool ReadSelfRelative(const void* descriptor, EntrySecurity& out);
void ForgetSecurity(const std::filesystem::path& key);
void ResetEntrySecurity();
// Allocation of the security descriptors GetSecurityInfo hands out, released by LocalFree
// (SystemMessages.cpp).
void* LocalAllocateBytes(std::size_t size);

// ---- FilesAttributes.cpp: the read-only, hidden, system and archive bits, which the host file
// system cannot hold for us (tests run as root, where permissions stop nothing).
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
// By host path (every link followed), or by the key of an entry (RealKey or LinkKey).
DWORD KeptAttributes(const std::filesystem::path& host);
void KeepAttributes(const std::filesystem::path& host, DWORD attributes);
void ForgetAttributes(const std::filesystem::path& host);
DWORD KeptAttributesOf(const std::filesystem::path& key);
void KeepAttributesOf(const std::filesystem::path& key, DWORD attributes);
// What GetFileAttributesW and a directory search report for an existing entry.
DWORD ReportedAttributes(const std::filesystem::path& host, bool folder);
void ResetAttributes();
FILETIME ToFileTime(std::filesystem::file_time_type time);
FILETIME HostFileTime(const struct timespec& time);

// ---- Files.cpp: handles and sharing.
constexpr DWORD kAccessRead = GENERIC_READ;
constexpr DWORD kAccessWrite = GENERIC_WRITE;
constexpr DWORD kAccessDelete = DELETE;

struct OpenFile {
    std::wstring path;  // as given to CreateFileW: the fault subject of every call on the handle
    std::filesystem::path host;
    std::filesystem::path key;  // RealKey, or LinkKey for a link opened itself
    DWORD access = 0;           // GENERIC_READ, GENERIC_WRITE and DELETE as asked: what sharing sees
    DWORD rights = 0;           // every right the handle holds, the generic ones spelled out
    DWORD share = 0;
    int descriptor = -1;
    bool link = false;    // the link itself (FILE_FLAG_OPEN_REPARSE_POINT)
    bool folder = false;  // a folder (FILE_FLAG_BACKUP_SEMANTICS)
    bool deleteOnClose = false;
};
OpenFile* FindOpenFile(HANDLE handle);
// Takes a file opened outside CreateFileW (NtCreateFile) into the table; answers its handle.
HANDLE AddOpenFile(OpenFile file);
// The rights a handle holds for the access asked: the generic rights spelled out as the file
// system maps them.
DWORD RightsOf(DWORD desired);

// ---- FilesInformation.cpp
// What GetFileInformationByHandle answers for the open file; false (last error set) when the host
// cannot tell.
bool GetFileInformationOf(const OpenFile& file, BY_HANDLE_FILE_INFORMATION& out);
// Where the descriptor's entry is now, renames included (the host's own record of it).
std::filesystem::path DescriptorPath(int descriptor);
// Removes the entry once no handle is open on its key: a delete disposition's effect.
void DeleteWhenUnused(const std::filesystem::path& key, const std::filesystem::path& entry);
bool AnyOpenOn(const std::filesystem::path& key);

// Whether an open with this access and share mode may join the handles open on the entry of
// that key now.
bool SharingAllows(const std::filesystem::path& key, DWORD access, DWORD share);
// A fresh value for a file or search handle; never null, never INVALID_HANDLE_VALUE.
HANDLE NewHandleValue();

// ---- FilesSearch.cpp
int OpenSearchCount();
void CloseAllSearches();

}  // namespace standin::detail
