#include "backup/RollbackCommit.h"

#include "backup/BackupFiles.h"
#include "backup/BackupJournal.h"
#include "platform/FileSystem.h"
#include "session/SessionLogger.h"

namespace linemender {
namespace {

// A failed delete leaves the file where it is, with no message.
void DeleteRecordFile(const BackupRecord& record) {
    if (record.Kind == BackupKind::Copy) RemoveBackupFile(record.Path);
}

}  // namespace

bool RollbackTxtFile(const TargetFile& file) {
    DebugLog(L"RollbackTxtFile: ", file.Path);
    const std::wstring& backup = file.Backup.Path;
    std::vector<std::wstring> redundant = file.RedundantBackups;
    bool restored = true;
    if (file.Backup.Kind == BackupKind::BuiltFromScratch) {
        DebugLog(L"Rollback file built from scratch: ", file.Path);
        RemoveFile(file.Path);
    } else if (file.Backup.Kind == BackupKind::Copy) {
        DebugLog(L"Rollback modified file: ", file.Path);
        // A backup that could not be restored stays: it may be all that is left of the file. A
        // later record may name it too, when an earlier backup under that name was restored and
        // deleted during configuration and the name was taken again.
        if (RestoreBackupFile(file.Path, backup)) {
            RemoveBackupFile(backup);
        } else {
            restored = false;
            std::erase_if(redundant,
                          [&](const std::wstring& record) { return BackupRecord::Parse(record).Path == backup; });
        }
    }
    DebugLog(L"Rollback redundant backups.");
    DeleteRedundantBackups(redundant);
    DebugLog(L"RollbackTxtFile end.");
    return restored;
}

void DeleteRedundantBackups(const std::vector<std::wstring>& records) {
    for (const std::wstring& record : records) {
        DebugLog(L"Delete redundant backup: ", record);
        DeleteRecordFile(BackupRecord::Parse(record));
    }
}

void CommitCleanup(const std::wstring& productCode) {
    for (const TargetFile& entry : ListBackupEntries(productCode)) {
        if (!entry.KeepBackup) DeleteRecordFile(entry.Backup);
        DeleteRedundantBackups(entry.RedundantBackups);
    }
}

}  // namespace linemender
