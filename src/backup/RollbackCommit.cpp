#include "backup/RollbackCommit.h"

#include <optional>

#include "backup/BackupFiles.h"
#include "backup/BackupJournal.h"
#include "files/CheckedFiles.h"
#include "platform/PathOps.h"
#include "session/SessionLogger.h"

namespace linemender {
namespace {

constexpr wchar_t kRecordLeftAlone[] = L"Journal record left alone: ";

// The configuration's rule: a record of the run's own shape whose target's folder lies below a
// set's folder and is reached from it without following anything; the files themselves are
// checked by their opens.
bool CheckRecord(const std::wstring& targetPath, const BackupRecord& record, FolderPlaces& places) {
    if (IsSoundRecord(targetPath, record) && places.Of(PathDirectory(NormalizePath(targetPath))) != nullptr) {
        return true;
    }
    DebugLog(kRecordLeftAlone, targetPath, L" -> ", record.Format());
    return false;
}

// A file built from scratch goes only as a plain file in its folder.
void DeleteBuiltFile(const std::wstring& targetPath, FolderPlaces& places) {
    const FilePlace* place = places.Of(PathDirectory(NormalizePath(targetPath)));
    if (place != nullptr) DeleteCheckedFile(targetPath, *place, false);
}

// A failed delete leaves the file where it is, with no message.
void DeleteRecordFile(const std::wstring& targetPath, const BackupRecord& record, FolderPlaces& places) {
    if (record.Kind == BackupKind::Copy && CheckRecord(targetPath, record, places)) {
        RemoveBackupFile(record.Path, places);
    }
}

}  // namespace

bool IsSoundRecord(const std::wstring& targetPath, const BackupRecord& record) {
    if (!IsFullPath(targetPath)) return false;
    switch (record.Kind) {
        case BackupKind::BuiltFromScratch:
            return true;
        case BackupKind::Copy:
            return IsBackupPathOf(targetPath, record.Path);
        case BackupKind::None:
            break;
    }
    return false;
}

bool RollbackTxtFile(const TargetFile& file, FolderPlaces& places) {
    DebugLog(L"RollbackTxtFile: ", file.Path);
    const std::wstring& backup = file.Backup.Path;
    std::vector<std::wstring> redundant = file.RedundantBackups;
    bool restored = true;
    if (file.Backup.Kind != BackupKind::None && !CheckRecord(file.Path, file.Backup, places)) {
        restored = false;
    } else if (file.Backup.Kind == BackupKind::BuiltFromScratch) {
        DebugLog(L"Rollback file built from scratch: ", file.Path);
        DeleteBuiltFile(file.Path, places);
    } else if (file.Backup.Kind == BackupKind::Copy) {
        DebugLog(L"Rollback modified file: ", file.Path);
        // A backup that could not be restored stays: it may be all that is left of the file. A
        // later record may name it too, when an earlier backup under that name was restored and
        // deleted during configuration and the name was taken again.
        if (RestoreBackupFile(file.Path, backup, places)) {
            RemoveBackupFile(backup, places);
        } else {
            restored = false;
            std::erase_if(redundant,
                          [&](const std::wstring& record) { return BackupRecord::Parse(record).Path == backup; });
        }
    }
    DebugLog(L"Rollback redundant backups.");
    DeleteRedundantBackups(file.Path, redundant, places);
    DebugLog(L"RollbackTxtFile end.");
    return restored;
}

void DeleteRedundantBackups(const std::wstring& targetPath, const std::vector<std::wstring>& records,
                            FolderPlaces& places) {
    for (const std::wstring& record : records) {
        DebugLog(L"Delete redundant backup: ", record);
        DeleteRecordFile(targetPath, BackupRecord::Parse(record), places);
    }
}

void RollbackJournal(const std::wstring& productCode, const std::vector<std::wstring>& setFolders) {
    FolderPlaces places(setFolders);
    for (const TargetFile& entry : ListBackupEntries(productCode)) RollbackTxtFile(entry, places);
}

void CommitCleanup(const std::wstring& productCode, const std::vector<std::wstring>& setFolders) {
    // Each folder is reached once for the whole journal, not once for each of its files.
    FolderPlaces places(setFolders);
    for (const TargetFile& entry : ListBackupEntries(productCode)) {
        if (!entry.KeepBackup) DeleteRecordFile(entry.Path, entry.Backup, places);
        DeleteRedundantBackups(entry.Path, entry.RedundantBackups, places);
    }
}

}  // namespace linemender
