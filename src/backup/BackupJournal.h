// The registry record of one product's backups, kept from the configuration action until the
// rollback or commit action: one REG_SZ value per target path, its records joined by U+0001,
// oldest first.
#pragma once

#include <string>
#include <vector>

#include "engine/UpdateModel.h"

namespace linemender {

// Appends the record's text to the target's value.
// Answers whether it was stored: a file must not be written when rollback could not find its record.
bool AddBackupEntry(const std::wstring& productCode, const std::wstring& targetPath, const BackupRecord& record);

// Fills the entry from the target's value: Backup from the first record, KeepBackup when that
// record has the keep mark, every later record as stored in RedundantBackups.
// Leaves the entry as it was when there is no journal or no text for the target.
void ReadBackupEntry(const std::wstring& productCode, const std::wstring& targetPath, TargetFile& entry);

// One entry per journal value, in the registry's order; empty when there is no journal.
std::vector<TargetFile> ListBackupEntries(const std::wstring& productCode);

// Deletes the product's journal key and the parent keys that then hold nothing else.
void RemoveBackupJournal(const std::wstring& productCode);

}  // namespace linemender
