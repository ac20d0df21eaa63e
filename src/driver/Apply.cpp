// Apply: the backup, the journal record and the write of an examined file, each failure raised
// with the file's path for the driver to report.
#include "driver/Apply.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "backup/BackupFiles.h"
#include "backup/RollbackCommit.h"
#include "driver/Failures.h"
#include "driver/SourceLines.h"
#include "files/CheckedFiles.h"
#include "session/ErrorReport.h"
#include "session/SessionLogger.h"
#include "text/TextFileCodec.h"

namespace linemender {
namespace {

[[noreturn]] void RaiseFileError(std::uint32_t line, std::int32_t number, const TargetFile& file) {
    throw Exception(kTxtManagerModule, line, number, file.Path);
}

// Final paths compared as the file system compares names.
bool SameFinalPath(const std::wstring& a, const std::wstring& b) {
    return SameName()(a, b);
}

// The prepared text as the whole content of the checked file, written in pieces.
bool WriteThrough(CheckedFile& target, const PreparedText& prepared) {
    std::uint64_t written = 0;
    return StartReplacing(target) && WritePreparedTextTo(target.Handle, prepared, &written) &&
           FinishReplacing(target, written);
}

// A missing file is created new (never over anything that appeared meanwhile, nor through a link)
// and recorded as built from scratch before its text is written, so rollback deletes it whatever
// happens to the write; a file whose record could not be written goes again at once.
void CreateTargetFile(const RunRecords& run, const ExaminedFile& examined, TargetFile& file) {
    CheckedFile created;
    if (CreateCheckedFile(file.Path, examined.Place, FILE_ATTRIBUTE_NORMAL, created, nullptr, &run.Folder) !=
        OpenOutcome::Opened) {
        RaiseFileError(SourceLine::CreateFailed, ErrorNumber::WriteFailed, file);
    }
    const BackupRecord record = BackupRecord::BuiltFromScratch();
    if (!run.Journal.AddBackupEntry(file.Path, record)) {
        created.Handle.MarkForDeletion();
        RaiseFileError(SourceLine::CreateFailed, ErrorNumber::WriteFailed, file);
    }
    file.Backup = record;
    run.Edited.Remember(created.FinalPath, file);
    // Created by this open: empty, and the file it checked.
    if (!WritePreparedTextTo(created.Handle, examined.Prepared)) {
        RaiseFileError(SourceLine::CreateFailed, ErrorNumber::WriteFailed, file);
    }
}

// The backup of a file this run has not recorded yet, from the bytes its open read, and its record.
// A file too big to keep its bytes beside its text is read again through its open for the backup,
// and so is an empty one: its bytes are no bytes either way.
void BackUpAndRecord(const RunRecords& run, ExaminedFile& examined, TargetFile& file) {
    CheckedFile& target = examined.Target;
    const std::string_view read = examined.Read;
    // The copy is as restricted as the file: same owner, same DACL.
    const FileSecurity security = FileSecurity::Of(target.Handle);
    const BackupSource source{read,
                              target.Information.Attributes,
                              target.Information.LastWrite,
                              target.NameFolder,
                              read.empty() ? &target.Handle : nullptr,
                              &security,
                              &run.Folder};
    const BackupRecord backup = BackupTargetFile(file, source);
    if (backup.Kind == BackupKind::None) RaiseFileError(SourceLine::BackupFailed, ErrorNumber::WriteFailed, file);
    run.Backups.Add(backup.Path);
    if (!run.Journal.AddBackupEntry(file.Path, backup)) {
        // A file written without its record could not be rolled back; the copy, recorded nowhere,
        // is of no use to anyone. It lies beside the file, in the folder the file's open found.
        DeleteCheckedFile(backup.Path, FilePlace{target.NameFolder, true}, true);
        RaiseFileError(SourceLine::BackupFailed, ErrorNumber::WriteFailed, file);
    }
    file.Backup = backup;
    run.Edited.Remember(target.FinalPath, file);
}

// The bytes a file an earlier set recorded holds now, for the undo of this set's write: as its
// open read them in one piece, else read again through that open. Bytes that cannot be had fail
// the file before anything is written.
void KeepFoundBytes(const RunRecords& run, ExaminedFile& examined, const TargetFile& file) {
    CheckedFile& target = examined.Target;
    FoundContent found{
        file.Path, target.FinalPath, examined.Place, {}, target.Information.Attributes, target.Information.LastWrite};
    bool kept = false;
    try {
        // Read is empty for a file of several pieces, and for an empty one: a second read tells.
        found.Bytes = std::move(examined.Read);
        kept = !found.Bytes.empty() || (target.Handle.Rewind() && ReadCheckedFile(target, found.Bytes));
    } catch (const std::bad_alloc&) {
        kept = false;
    }
    if (!kept) RaiseFileError(SourceLine::BackupFailed, ErrorNumber::WriteFailed, file);
    run.Edited.KeepFound(std::move(found));
}

// An existing file is backed up and recorded before it is written through the open it was read
// with, so rollback can restore it and the write reaches the file that was read. A file this run
// recorded already keeps that first record, which holds the bytes from before the run; what this
// set found is kept in memory instead, for the undo of its write.
void RewriteTargetFile(const RunRecords& run, ExaminedFile& examined, TargetFile& file) {
    if (const TargetFile* recorded = run.Edited.Find(examined.Target.FinalPath)) {
        const BackupRecord first = recorded->Backup;
        KeepFoundBytes(run, examined, file);
        // Its first record decides whether the backup stays after commit, as it always has.
        file.Backup = first;
    } else {
        BackUpAndRecord(run, examined, file);
    }
    if (!WriteThrough(examined.Target, examined.Prepared)) {
        RaiseFileError(SourceLine::WriteFailed, ErrorNumber::WriteFailed, file);
    }
    run.Edited.DropFound();
}

// Puts the found bytes back through a checked open of the file that set reached, never another
// file that took its name meanwhile.
bool PutBackFound(const FoundContent& found) {
    CheckedFile target;
    if (OpenCheckedFile(found.Path, found.Place, FileUse::Restore, target) != OpenOutcome::Opened) return false;
    if (!SameFinalPath(target.FinalPath, found.FinalPath)) return false;
    const DWORD attributes = found.Attributes != 0 ? found.Attributes : FILE_ATTRIBUTE_NORMAL;
    return ReplaceContent(target, found.Bytes) && target.Handle.SetBasicInformation(attributes, found.LastWrite);
}

// Whether the file holds the found bytes, read with reading and writing shared: a scanner that
// holds it for a moment must not make it look changed.
bool HoldsFound(const FoundContent& found) {
    CheckedFile target;
    std::string bytes;
    return OpenCheckedFile(found.Path, found.Place, FileUse::Read, target) == OpenOutcome::Opened &&
           SameFinalPath(target.FinalPath, found.FinalPath) && ReadCheckedFile(target, bytes) && bytes == found.Bytes;
}

}  // namespace

void ApplyExamined(const RunRecords& run, ExaminedFile& examined, TargetFile& file) {
    if (examined.Outcome == FileOutcome::Changed) {
        RewriteTargetFile(run, examined, file);
    } else if (examined.Outcome == FileOutcome::Created) {
        CreateTargetFile(run, examined, file);
    }
}

bool UndoFailedFile(EditedFiles& edited, const TargetFile& file, FolderPlaces& places) {
    if (const std::optional<FoundContent> found = edited.TakeFound(file.Path)) {
        DebugLog(L"Put back the bytes its set found: ", file.Path);
        return PutBackFound(*found) || HoldsFound(*found);
    }
    const TargetFile undo = edited.UndoOf(file);
    const bool restored = RollbackTxtFile(undo, places);
    edited.Forget(undo);
    return restored || TargetMatchesBackup(undo.Path, undo.Backup.Path, places);
}

const TargetFile* EditedFiles::Find(const std::wstring& finalPath) const {
    const auto found = files_.find(finalPath);
    return found == files_.end() ? nullptr : &found->second;
}

void EditedFiles::Remember(const std::wstring& finalPath, const TargetFile& recorded) {
    TargetFile& kept = files_.insert_or_assign(finalPath, TargetFile(recorded.Path, recorded.KeepBackup)).first->second;
    kept.Backup = recorded.Backup;
}

TargetFile EditedFiles::UndoOf(const TargetFile& file) const {
    if (file.Backup.Kind == BackupKind::None) return file;
    for (const auto& [identity, recorded] : files_) {
        // Backup paths are the run's own and unique; a file built from scratch is told apart by
        // the path it was made at.
        const bool same = recorded.Backup == file.Backup &&
                          (recorded.Backup.Kind != BackupKind::BuiltFromScratch || recorded.Path == file.Path);
        if (same) return recorded;
    }
    return file;
}

std::optional<FoundContent> EditedFiles::TakeFound(const std::wstring& path) {
    std::optional<FoundContent> taken;
    if (found_ && found_->Path == path) taken.swap(found_);
    return taken;
}

void EditedFiles::Forget(const TargetFile& undone) {
    std::erase_if(files_, [&](const auto& entry) {
        return entry.second.Path == undone.Path && entry.second.Backup == undone.Backup;
    });
}

}  // namespace linemender
