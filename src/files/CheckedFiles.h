// Opening files so that no link an ordinary user made redirects what the elevated actions read,
// write, create or delete. On the way to a set's folder a reparse point (symbolic link, junction,
// mount point) is followed only when it is trusted; below it nothing is followed. A file is opened
// once, in its exact form and without following links, checked (its name, its place, its hard
// links), and worked through that one open, so what was checked is what is changed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSecurity.h"
#include "platform/FileSystem.h"

namespace linemender {

// A folder as the system reaches it: its final path.
struct ResolvedFolder {
    std::wstring FinalPath;
};

// Walks the folder's path from its root, one name at a time, each opened inside the final path of
// the one before without following links. A reparse point on the way is followed only when it is
// trusted; one that is not, a name that is no folder, or a name that no longer leads where its
// parent is, ends the walk with nothing (a refused link logs a debug line) and sets refused, when
// given; a name that is missing ends it with nothing and leaves refused false.
std::optional<ResolvedFolder> ResolveTrustedFolder(const std::wstring& folder, bool* refused = nullptr);

// Enters the folder of that name inside a folder's final path, following nothing: its final path
// when it is a plain folder whose final path is the parent's plus that name, compared as the file
// system compares names. A reparse point, told by the attributes its listing gave (0 when none) or
// by its open, is not entered (a debug line names it), nor is a folder that lies elsewhere.
std::optional<ResolvedFolder> EnterSubfolder(const std::wstring& parentFinalPath, const std::wstring& name,
                                             DWORD listedAttributes);

// Where a checked file may lie: below the folder (a final path), or, with DirectlyIn, directly in it.
struct FilePlace {
    std::wstring Folder;
    bool DirectlyIn = false;
    bool Allows(const std::wstring& finalPath) const;
};

// The places of the files directly in folders below the sets' folders an action runs with, the
// rule the configuration applied: a folder is reached from the final path of a set's folder that
// holds it, name by name, each entered without following anything (EnterSubfolder), and only
// when every name's final path is its parent's plus that name. Each folder is reached once for as
// long as this object lives: one action's records lie in a few folders. A place found earlier
// keeps what a walk now would: every open in it still checks the file's own final path against it.
class FolderPlaces {
public:
    // The final paths of the sets' folders, each resolved as the set's start resolves it.
    explicit FolderPlaces(std::vector<std::wstring> setFolders);

    // The place of the files directly in that folder; null when it lies below no set's folder or
    // cannot be reached from one that way.
    const FilePlace* Of(const std::wstring& folder);

private:
    std::optional<FilePlace> Reach(const std::wstring& folder) const;

    std::vector<std::wstring> setFolders_;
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
    Refused,  // a link, a second hard link, another name than the path, or a place not allowed
};

// An open file and what its open established. Its identity is asked for only where it is
// compared (IdentifyCheckedFile): most files opened are only read.
struct CheckedFile {
    FileHandle Handle;
    FileInformation Information;
    bool Identified = false;  // whether Information.Identity has been asked for
    std::wstring FinalPath;
    // The final path of the folder it lies in, where a backup of it goes.
    std::wstring NameFolder;
    bool Writable = false;
    DWORD Error = ERROR_SUCCESS;            // of a failed open
    std::uint64_t SizeBeforeReplacing = 0;  // what StartReplacing found
};

// Opens an existing file for the use by the exact form of its path, without following links:
// refused when it is a link (whoever made it), when it has more than one hard link, when its final
// path is not the path (compared as the file system compares names) or not in the place.
OpenOutcome OpenCheckedFile(const std::wstring& path, const FilePlace& place, FileUse use, CheckedFile& file);

// The folder new files were last created in, held open between the creations (without delete
// sharing, so it cannot be renamed, moved or deleted meanwhile), so that files made one after
// another in one folder open it once. Before each creation the held open is checked again as a
// new open of the folder's path would be: a plain folder, not a reparse point, whose final path is
// the path's folder. One that fails is let go and the path opened anew. Held until the object ends.
class CreationFolder {
public:
    // The open of the folder a new file of that path goes in, checked, and its final path; null
    // when the folder's open is refused (error: the system's code) or fails the checks or the
    // place (error: ERROR_SUCCESS).
    const FileHandle* Hold(const std::wstring& path, const FilePlace& place, std::wstring& finalFolder, DWORD& error);
    // The folder is let go: nothing more is created in it.
    void Release() { folder_.Close(); }

private:
    // Whether the open held passes the checks; its final path is kept then.
    bool StillHolds();
    void Open(const std::wstring& folderPath, DWORD& error);

    std::wstring folderPath_;  // as the paths of its files spelled it
    std::wstring finalFolder_;
    FileHandle folder_;
};

// Creates a new file of the path's name (taken exactly) relative to an open of the path's folder,
// never over anything, a dangling link included, for reading and writing, with the attributes.
// The folder is checked first (a plain folder, not a reparse point, whose final path is the path's
// folder and lies in the place) and held without delete sharing while the file is made, so a
// folder swapped for a link meanwhile cannot redirect it: by folder, when given, across
// creations. With security, the new file has that owner and DACL before anything is written to
// it; a file that cannot take them goes again.
OpenOutcome CreateCheckedFile(const std::wstring& path, const FilePlace& place, DWORD attributes, CheckedFile& file,
                              const FileSecurity* security = nullptr, CreationFolder* folder = nullptr);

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

// Deletes the plain file at the path (in its exact form) when it lies directly in the place and is
// named by that path, through its own open;
// a link, a second hard link or another place is left alone. With clearReadOnly a read-only file
// loses that bit first (a backup copies its target's). False when nothing was deleted.
bool DeleteCheckedFile(const std::wstring& path, const FilePlace& place, bool clearReadOnly);

}  // namespace linemender
