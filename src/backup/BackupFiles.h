// Backup copies of target files beside them, and their restore.
#pragma once

#include <string>

#include "engine/UpdateModel.h"

namespace linemender {

// Copies the file at its Path to a backup name that no file in its folder has yet
// (stem, "_n" from the second attempt on, ".", extension, ".back") and answers the journal record:
// the backup path, with the keep mark when KeepBackup is set. Answers a record of kind None when
// no backup could be made (the copy failed for another reason than a taken name); the file must
// then not be written.
BackupRecord BackupTargetFile(const TargetFile& file);

// Copies the backup over the target, clearing the target's read-only and hidden bits first; the backup stays.
// False for an empty backup path or a failed copy.
bool RestoreBackupFile(const std::wstring& targetPath, const std::wstring& backupPath);

// Whether the target holds exactly the bytes of its backup; false when either cannot be read.
bool TargetMatchesBackup(const std::wstring& targetPath, const std::wstring& backupPath);

// Deletes a backup copy. A copy of a read-only target is read-only itself, and the delete would
// refuse it, so the bit is cleared first.
void RemoveBackupFile(const std::wstring& backupPath);

}  // namespace linemender
