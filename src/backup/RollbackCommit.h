// Undoing and discarding the edits a configuration run recorded: per target file at rollback,
// per product journal at commit, by the rule the configuration applied. A journal record is
// checked before it is acted on: its target is a full path whose folder lies below the folder of
// one of the sets the action runs with and is reached from it without following anything
// (FolderPlaces), and its backup is "*" or a backup name of that target in the target's folder; a
// record that fails is logged and left alone. Every overwrite and delete goes through a checked
// open in the record's folder (files/CheckedFiles.h).
#pragma once

#include <string>
#include <vector>

#include "files/CheckedFiles.h"
#include "model/UpdateModel.h"

namespace linemender {

// Deletes a file built from scratch, or restores an edited one from its backup and then deletes
// the backup; deletes the redundant backups either way. KeepBackup plays no part here.
// False when an edited file could not be restored: its backup is then all that is left of it.
// Folders are found as the places reach them.
bool RollbackTxtFile(const TargetFile& file, FolderPlaces& places);

// Deletes the backup copy each stored record of the target names (a file built from scratch and an
// empty record name none).
void DeleteRedundantBackups(const std::wstring& targetPath, const std::vector<std::wstring>& records,
                            FolderPlaces& places);

// The rollback action's work: every journal entry rolled back, in the journal's order, each
// folder reached once from the sets' folders (their final paths). Leaves the journal in place.
void RollbackJournal(const std::wstring& productCode, const std::vector<std::wstring>& setFolders);

// Deletes the product's journalled backups not marked keep, and every redundant backup, by the
// same rule. Leaves the journal itself in place.
void CommitCleanup(const std::wstring& productCode, const std::vector<std::wstring>& setFolders);

// Whether a journal record may be acted on: a full target path, and a record that is built from
// scratch or names a backup of that target in its folder.
bool IsSoundRecord(const std::wstring& targetPath, const BackupRecord& record);

}  // namespace linemender
