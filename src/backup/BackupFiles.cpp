#include "backup/BackupFiles.h"

#include <cstdint>
#include <string>

#include "engine/PathOps.h"
#include "platform/FileContents.h"
#include "platform/FileSystem.h"
#include "session/SessionLogger.h"

namespace linemender {
namespace {

constexpr wchar_t BackupSuffix[] = L".back";

// Clears those of the bits the file has, leaving its other attributes; the result is not needed.
void ClearAttributes(const std::wstring& path, DWORD bits) {
    const DWORD attributes = ReadFileAttributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & bits) != 0) {
        WriteFileAttributes(path, attributes & ~bits);
    }
}

// The pieces of every backup name of one target; only the counter differs between attempts.
struct BackupName {
    explicit BackupName(const std::wstring& targetPath) {
        const std::wstring normalized = NormalizePath(targetPath);
        folder = AppendBackslash(ToLongPath(PathDirectory(normalized)));
        stem = PathStem(normalized);
        extension = PathExtension(normalized);
    }

    // The dot before the extension is written even when the extension is empty: README..back.
    std::wstring Candidate(std::uint32_t attempt) const {
        std::wstring name = folder + stem;
        if (attempt > 0) name.append(L"_").append(std::to_wstring(attempt));
        return name.append(L".").append(extension).append(BackupSuffix);
    }

    std::wstring folder;
    std::wstring stem;
    std::wstring extension;
};

}  // namespace

BackupRecord BackupTargetFile(const TargetFile& file) {
    DebugLog(L"BackupTargetFile start : ", file.Path);
    const BackupName name(file.Path);
    std::wstring backup;
    // The copy refuses a taken name, so choosing the name and copying are one step. Any other
    // refusal would repeat for every number: no backup then.
    for (std::uint32_t attempt = 0; backup.empty(); ++attempt) {
        const std::wstring candidate = name.Candidate(attempt);
        DWORD error = ERROR_SUCCESS;
        if (CopyFileTo(file.Path, candidate, true, error)) {
            backup = candidate;
        } else if (error != ERROR_FILE_EXISTS) {
            return {};
        }
    }
    DebugLog(L"BackupTargetFile end: ", file.Path);
    return BackupRecord::CopyAt(std::move(backup), file.KeepBackup);
}

bool RestoreBackupFile(const std::wstring& targetPath, const std::wstring& backupPath) {
    DebugLog(L"RestoreBackupFile start: ", targetPath);
    DebugLog(L"Original path: ", targetPath);
    DebugLog(L"Backup path: ", backupPath);
    if (backupPath.empty()) return false;
    // The copy refuses to overwrite a read-only or a hidden file; the restored file then takes the
    // backup's attributes, which are the target's from before the edit.
    constexpr DWORD kRefusingOverwrite = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    ClearAttributes(targetPath, kRefusingOverwrite);
    DWORD error = ERROR_SUCCESS;
    if (!CopyFileTo(backupPath, targetPath, false, error)) {
        DebugLog(L"Failed to restore the TXT backup file !");
        return false;
    }
    DebugLog(L"Restore backup file successfull.");
    return true;
}

bool TargetMatchesBackup(const std::wstring& targetPath, const std::wstring& backupPath) {
    std::string target;
    std::string backup;
    // Shares reading and writing: a scanner or indexer that holds a file for a moment must not make
    // an untouched file look changed.
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    return ReadWholeFile(targetPath, target, 0, kShare) && ReadWholeFile(backupPath, backup, 0, kShare) &&
           target == backup;
}

void RemoveBackupFile(const std::wstring& backupPath) {
    ClearAttributes(backupPath, FILE_ATTRIBUTE_READONLY);
    RemoveFile(backupPath);
}

}  // namespace linemender
