#include "backup/BackupFiles.h"

#include <cstdint>
#include <optional>
#include <string>

#include "files/CheckedFiles.h"
#include "platform/PathOps.h"
#include "session/SessionLogger.h"

namespace linemender {
namespace {

constexpr wchar_t BackupSuffix[] = L".back";
// How much of a target read again is copied at a time.
constexpr std::size_t kBackupPieceBytes = 64 * 1024;

// The pieces of every backup name of one target; only the counter differs between attempts.
struct BackupName {
    explicit BackupName(const std::wstring& targetPath) {
        const std::wstring normalized = NormalizePath(targetPath);
        folder = AppendBackslash(ExtendedLengthPath(PathDirectory(normalized)));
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

// The place of the files in a path's folder, reached from a set's folder without following anything.
const FilePlace* FolderPlaceOf(const std::wstring& path, FolderPlaces& places) {
    return places.Of(PathDirectory(NormalizePath(path)));
}

// The source's content into the copy just created: its bytes, or what its open reads from the start.
bool CopyContent(CheckedFile& copy, const BackupSource& source) {
    if (source.Reread == nullptr) return WriteNewContent(copy, source.Bytes);
    if (!source.Reread->Rewind()) return false;
    std::string piece(kBackupPieceBytes, '\0');
    for (;;) {
        DWORD read = 0;
        if (!source.Reread->Read(piece.data(), static_cast<DWORD>(piece.size()), read)) return false;
        if (read == 0) return true;
        if (!WriteNewContent(copy, std::string_view(piece.data(), read))) return false;
    }
}

// A new backup at that name holding the source; an Exists outcome means the name is taken.
OpenOutcome WriteBackupAt(const std::wstring& candidate, const BackupSource& source) {
    CheckedFile copy;
    if (source.Security == nullptr || !source.Security->IsRead()) return OpenOutcome::Failed;
    const OpenOutcome created =
        CreateCheckedFile(candidate, FilePlace{{source.FinalFolder}, true}, source.Attributes, copy, source.Security,
                          source.Folder);
    if (created != OpenOutcome::Opened) return created;
    const DWORD attributes = source.Attributes != 0 ? source.Attributes : FILE_ATTRIBUTE_NORMAL;
    if (!CopyContent(copy, source) || !copy.Handle.SetBasicInformation(attributes, source.LastWrite)) {
        // A partial copy is no backup: it goes again.
        copy.Handle.MarkForDeletion();
        return OpenOutcome::Failed;
    }
    return OpenOutcome::Opened;
}

}  // namespace

BackupRecord BackupTargetFile(const TargetFile& file, const BackupSource& source) {
    DebugLog(L"BackupTargetFile start : ", file.Path);
    const BackupName name(file.Path);
    std::wstring backup;
    // The create refuses a taken name, so choosing the name and making the copy are one step. Any
    // other refusal would repeat for every number: no backup then.
    for (std::uint32_t attempt = 0; backup.empty(); ++attempt) {
        const std::wstring candidate = name.Candidate(attempt);
        const OpenOutcome written = WriteBackupAt(candidate, source);
        if (written == OpenOutcome::Opened) {
            backup = candidate;
        } else if (written != OpenOutcome::Exists) {
            return {};
        }
    }
    DebugLog(L"BackupTargetFile end: ", file.Path);
    return BackupRecord::CopyAt(std::move(backup), file.KeepBackup);
}

BackupRecord BackupTargetFile(const TargetFile& file, FolderPlaces& places) {
    const FilePlace* place = FolderPlaceOf(file.Path, places);
    CheckedFile target;
    std::string bytes;
    if (!place || OpenCheckedFile(file.Path, *place, FileUse::Read, target) != OpenOutcome::Opened ||
        !ReadCheckedFile(target, bytes)) {
        DebugLog(L"BackupTargetFile start : ", file.Path);
        return {};
    }
    const FileSecurity security = FileSecurity::Of(target.Handle);
    const BackupSource source{
        bytes, target.Information.Attributes, target.Information.LastWrite, target.NameFolder, nullptr, &security};
    return BackupTargetFile(file, source);
}

bool IsBackupPathOf(const std::wstring& targetPath, const std::wstring& backupPath) {
    const BackupName name(targetPath);
    const std::wstring prefix = name.folder + name.stem;
    const std::wstring suffix = L"." + name.extension + BackupSuffix;
    if (backupPath.size() < prefix.size() + suffix.size() || !backupPath.starts_with(prefix) ||
        !backupPath.ends_with(suffix)) {
        return false;
    }
    const std::wstring counter = backupPath.substr(prefix.size(), backupPath.size() - prefix.size() - suffix.size());
    if (counter.empty()) return true;
    if (counter.size() < 2 || counter[0] != L'_' || counter[1] == L'0') return false;
    return counter.find_first_not_of(L"0123456789", 1) == std::wstring::npos;
}

bool RestoreBackupFile(const std::wstring& targetPath, const std::wstring& backupPath, FolderPlaces& places) {
    DebugLog(L"RestoreBackupFile start: ", targetPath);
    DebugLog(L"Original path: ", targetPath);
    DebugLog(L"Backup path: ", backupPath);
    if (backupPath.empty()) return false;
    const auto restored = [&] {
        // Both files must lie in the folder the record names, as the system reaches it now.
        const FilePlace* place = FolderPlaceOf(targetPath, places);
        CheckedFile backup;
        std::string bytes;
        if (!place || OpenCheckedFile(backupPath, *place, FileUse::Read, backup) != OpenOutcome::Opened ||
            !ReadCheckedFile(backup, bytes)) {
            return false;
        }
        CheckedFile target;
        OpenOutcome opened = OpenCheckedFile(targetPath, *place, FileUse::Restore, target);
        if (opened == OpenOutcome::Missing) {
            // Created again as restricted as it was: its backup carries its owner and DACL.
            const FileSecurity security = FileSecurity::Of(backup.Handle);
            if (!security.IsRead()) return false;
            opened = CreateCheckedFile(targetPath, *place, backup.Information.Attributes, target, &security);
        }
        // The restored file takes the backup's attributes, which are the target's from before the edit.
        const DWORD attributes =
            backup.Information.Attributes != 0 ? backup.Information.Attributes : FILE_ATTRIBUTE_NORMAL;
        return opened == OpenOutcome::Opened && ReplaceContent(target, bytes) &&
               target.Handle.SetBasicInformation(attributes, backup.Information.LastWrite);
    }();
    if (!restored) {
        DebugLog(L"Failed to restore the TXT backup file !");
        return false;
    }
    DebugLog(L"Restore backup file successfull.");
    return true;
}

bool TargetMatchesBackup(const std::wstring& targetPath, const std::wstring& backupPath, FolderPlaces& places) {
    const FilePlace* place = FolderPlaceOf(targetPath, places);
    if (!place) return false;
    // Read with read and write shared (FileUse::Read): a scanner or indexer that holds a file for a
    // moment must not make an untouched file look changed.
    CheckedFile target;
    CheckedFile backup;
    std::string targetBytes;
    std::string backupBytes;
    return OpenCheckedFile(targetPath, *place, FileUse::Read, target) == OpenOutcome::Opened &&
           ReadCheckedFile(target, targetBytes) &&
           OpenCheckedFile(backupPath, *place, FileUse::Read, backup) == OpenOutcome::Opened &&
           ReadCheckedFile(backup, backupBytes) && targetBytes == backupBytes;
}

bool RemoveBackupFile(const std::wstring& backupPath, FolderPlaces& places) {
    const FilePlace* place = FolderPlaceOf(backupPath, places);
    return place != nullptr && DeleteCheckedFile(backupPath, *place, true);
}

}  // namespace linemender
