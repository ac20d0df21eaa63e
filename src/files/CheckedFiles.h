// Opening files so that no link an ordinary user made redirects what the elevated actions read,
// write, create or delete. A reparse point (symbolic link, junction, mount point) is followed only
// when its owner is LocalSystem, the Administrators group or TrustedInstaller. A file is opened
// once without following links, checked (its place, its hard links), and worked through that one
// open, so what was checked is what is changed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace linemender {

// A folder as the system reaches it: its final path and its identity.
struct ResolvedFolder {
    std::wstring FinalPath;
    FileIdentity Identity;
    bool ThroughLink = false;  // reached by following a trusted reparse point
};

// Walks the folder's path from its root, one name at a time, each opened inside the final path of
// the one before without following links. A reparse point on the way is followed only when its
// owner is trusted; one that is not, a name that is no folder, or a name that no longer leads
// where its parent is, ends the walk with nothing (a refused link logs a debug line).
std::optional<ResolvedFolder> ResolveTrustedFolder(const std::wstring& folder);

// Whether the folder entry at that path, which a search just listed, may be entered: its final
// path and identity when it is a plain folder whose final path lies in one of the allowed folders,
// or a reparse point with a trusted owner (then followed); nothing, with a debug line for a refused
// link, otherwise.
std::optional<ResolvedFolder> ResolveSubfolder(const std::wstring& path, const std::vector<std::wstring>& allowed);

// Where a checked file may lie: below one of the folders (final paths), or, with DirectlyIn,
// directly in one of them.
struct FilePlace {
    std::vector<std::wstring> Folders;
    bool DirectlyIn = false;
    bool Allows(const std::wstring& finalPath) const;
};

// The places of the files directly in folders, each folder walked (ResolveTrustedFolder) once for
// as long as this object lives: one action's records lie in a few folders. A place found earlier
// keeps what a walk now would: every open in it still checks the file's own final path against it.
class FolderPlaces {
public:
    // The place of the files directly in that folder; null when its walk found no trusted way.
    const FilePlace* Of(const std::wstring& folder);

private:
    std::map<std::wstring, std::optional<FilePlace>> places_;
};

// Whether a final path lies below the folder's final path (compared without regard to case, at a
// backslash), or is that folder.
bool IsWithinFolder(const std::wstring& finalPath, const std::wstring& folder);

// What an open is for.
enum class FileUse {
    Edit,     // read and write; a file that refuses writing (read-only) is opened for reading only
    Read,     // read only, sharing reading and writing (a scanner holding the file is no failure)
    Restore,  // read and write; a read-only file has that bit cleared, through the open, first
};

enum class OpenOutcome {
    Opened,
    Missing,  // nothing at that path (or its folder is missing)
    Exists,   // a create found something at that path
    Failed,   // the system refused the open (sharing, access, a folder)
    Refused,  // a link not trusted, a second hard link, or a place not allowed
};

// An open file and what its open established. Its identity is asked for only where it is
// compared (IdentifyCheckedFile): most files opened are only read.
struct CheckedFile {
    FileHandle Handle;
    FileInformation Information;
    bool Identified = false;  // whether Information.Identity has been asked for
    std::wstring FinalPath;
    // The final path of the folder its name lies in: the file's own folder, or for a trusted link
    // the link's, where a backup of it goes.
    std::wstring NameFolder;
    bool Writable = false;
    DWORD Error = ERROR_SUCCESS;            // of a failed open
    std::uint64_t SizeBeforeReplacing = 0;  // what StartReplacing found
};

// Opens an existing file for the use, without following links: refused when it is a link whose
// owner is not trusted, when it has more than one hard link, or when its final path is not in the
// place. A link with a trusted owner is followed, and its target is taken wherever it lies.
OpenOutcome OpenCheckedFile(const std::wstring& path, const FilePlace& place, FileUse use, CheckedFile& file);

// Creates a new file (never over anything, a dangling link included) for reading and writing, with
// the attributes, and checks it like an open; a created file that fails the check is deleted again.
OpenOutcome CreateCheckedFile(const std::wstring& path, const FilePlace& place, DWORD attributes, CheckedFile& file);

// Fills the file's identity, once; false when the system cannot tell it.
bool IdentifyCheckedFile(CheckedFile& file);

// The whole content from where the file pointer is.
bool ReadCheckedFile(CheckedFile& file, std::string& bytes);

// Makes the bytes the whole content of the file, after checking that the open still has one hard
// link (its identity is that of the same open, which cannot change).
bool ReplaceContent(CheckedFile& file, std::string_view bytes);
// ReplaceContent in three steps, for a content written in pieces: the check and the rewind, then
// the caller's writes through file.Handle, then the end of the file where they ended (the file is
// cut only when they wrote less than it held).
bool StartReplacing(CheckedFile& file);
bool FinishReplacing(CheckedFile& file, std::uint64_t written);

// The content of a file that this open has just created: it is empty, its pointer at its start
// and its identity the one its creation checked, so the bytes are simply written.
bool WriteNewContent(CheckedFile& created, std::string_view bytes);

// Deletes the plain file at the path when it lies directly in the place, through its own open;
// a link, a second hard link or another place is left alone. With clearReadOnly a read-only file
// loses that bit first (a backup copies its target's). False when nothing was deleted.
bool DeleteCheckedFile(const std::wstring& path, const FilePlace& place, bool clearReadOnly);

}  // namespace linemender
