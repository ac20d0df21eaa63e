#include "backup/RollbackCommit.h"

#include "backup/BackupFiles.h"
#include "backup/BackupJournal.h"
#include "backup/BackupRecord.h"
#include "platform/FileSystem.h"
#include "session/SessionLogger.h"

namespace linemender {
namespace {

// A failed delete leaves the file where it is, with no message.
void DeleteRecordFile(const std::wstring& record) {
    const std::wstring path = BackupPathOf(record);
    if (path.empty() || path == BuiltFromScratch) return;
    RemoveBackupFile(path);
}

}  // namespace

bool RollbackTxtFile(const TargetFile& file) {
    DebugLog(L"RollbackTxtFile: ", file.Path);
    const std::wstring backup = BackupPathOf(file.Backup);
    std::vector<std::wstring> redundant = file.RedundantBackups;
    bool restored = true;
    if (backup == BuiltFromScratch) {
        DebugLog(L"Rollback file built from scratch: ", file.Path);
        RemoveFile(file.Path);
    } else if (!backup.empty()) {
        DebugLog(L"Rollback modified file: ", file.Path);
        // A backup that could not be restored stays: it may be all that is left of the file. A
        // later record may name it too, when an earlier backup under that name was restored and
        // deleted during configuration and the name was taken again.
        if (RestoreBackupFile(file.Path, backup)) {
            RemoveBackupFile(backup);
        } else {
            restored = false;
            std::erase_if(redundant, [&](const std::wstring& record) { return BackupPathOf(record) == backup; });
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
        DeleteRecordFile(record);
    }
}

void CommitCleanup(const std::wstring& productCode) {
    for (const TargetFile& entry : ListBackupEntries(productCode)) {
        if (!entry.KeepBackup) DeleteRecordFile(entry.Backup);
        DeleteRedundantBackups(entry.RedundantBackups);
    }
}

}  // namespace linemender
