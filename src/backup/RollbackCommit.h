// Undoing and discarding the edits a configuration run recorded: per target file at rollback,
// per product journal at commit.
#pragma once

#include <string>
#include <vector>

#include "engine/UpdateModel.h"

namespace linemender {

// Deletes a file built from scratch, or restores an edited one from its backup and then deletes
// the backup; deletes the redundant backups either way. KeepBackup plays no part here.
// False when an edited file could not be restored: its backup is then all that is left of it.
bool RollbackTxtFile(const TargetFile& file);

// Deletes the backup copy each stored record names (a file built from scratch and an empty record
// name none).
void DeleteRedundantBackups(const std::vector<std::wstring>& records);

// Deletes the product's journalled backups not marked keep, and every redundant backup.
// Leaves the journal itself in place.
void CommitCleanup(const std::wstring& productCode);

}  // namespace linemender
