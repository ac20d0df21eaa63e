// Backup copies of target files beside them, and their restore. Every copy is made, read, written
// and deleted through checked opens (files/CheckedFiles.h): never through a link an ordinary user
// made, never outside the target's own folder.
#pragma once

#include <string>
#include <string_view>

#include "files/CheckedFiles.h"
#include "model/UpdateModel.h"
#include "platform/FileSecurity.h"
#include "platform/FileSystem.h"

namespace linemender {

// What the one open of a target established, for its backup: the content as read, the target's
// attributes, write time, owner and DACL, and the final path of the folder its name lies in. A content too big
// to be kept while its text is edited is read again, piece by piece, through that open (Reread),
// which nobody else can have written to: it is held without sharing.
struct BackupSource {
    std::string_view Bytes;
    DWORD Attributes = FILE_ATTRIBUTE_NORMAL;
    FILETIME LastWrite{};
    std::wstring FinalFolder;
    FileHandle* Reread = nullptr;
    // Read from the target's open; a backup is never made without them, so it is never more
    // readable than its target.
    const FileSecurity* Security = nullptr;
    // Where the run holds the folder its backups are made in, from one to the next; null: held for
    // this backup alone.
    CreationFolder* Folder = nullptr;
};

// Creates a backup of the file at a name that no file in its folder has yet (stem, "_n" from the
// second attempt on, ".", extension, ".back") holding the source's bytes, attributes, write time,
// owner and DACL, and answers the journal record: the backup path, with the keep mark when
// KeepBackup is set. The copy is created new relative to an open of the source's folder, checked
// and held while it is made (CreateCheckedFile). Without the source's owner and DACL there is no
// copy. Answers a record of kind None when no backup could be made (for another reason than a
// taken name); the file must then not be written.
BackupRecord BackupTargetFile(const TargetFile& file, const BackupSource& source);

// The same for a target not yet open: it is read through a checked open in its folder, reached as
// the places reach it, first.
BackupRecord BackupTargetFile(const TargetFile& file, FolderPlaces& places);

// Whether the path has the shape of a backup name of the target: in its folder, its stem, an
// optional "_n" (n from 1, no leading zero), ".", its extension, ".back".
bool IsBackupPathOf(const std::wstring& targetPath, const std::wstring& backupPath);

// Copies the backup's content, attributes and write time over the target, both checked in the
// target's folder as the places reach it (the target's read-only bit is cleared first, through its
// open); a missing target is created again there with the backup's owner and DACL. The backup
// stays. False for an empty backup path, a refused or missing backup, or a failed copy.
bool RestoreBackupFile(const std::wstring& targetPath, const std::wstring& backupPath, FolderPlaces& places);

// Whether the target holds exactly the bytes of its backup; false when either cannot be read.
bool TargetMatchesBackup(const std::wstring& targetPath, const std::wstring& backupPath, FolderPlaces& places);

// Deletes a backup copy when it is a plain file in its folder. A copy of a read-only target is
// read-only itself, and the delete would refuse it, so the bit is cleared first.
bool RemoveBackupFile(const std::wstring& backupPath, FolderPlaces& places);

}  // namespace linemender
