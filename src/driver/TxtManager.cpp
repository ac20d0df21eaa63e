// The file update driver: every update set, every target file, one pipeline per file.
// The only code of the library that raises; it catches what it raises, and the entry-point
// bracket what escapes elsewhere, both through HandleCaughtFailure.
#include "driver/TxtManager.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string_view>
#include <vector>

#include "backup/BackupFiles.h"
#include "backup/BackupJournal.h"
#include "backup/RollbackCommit.h"
#include "files/CheckedFiles.h"
#include "files/Discovery.h"
#include "text/FindReplace.h"
#include "platform/PathOps.h"
#include "text/TextFileCodec.h"
#include "session/ErrorReport.h"
#include "platform/FileSystem.h"
#include "session/Exception.h"
#include "session/SessionLogger.h"

namespace linemender {
namespace {

// Source lines the errors are logged with: where each is raised, and where each catching
// operation turns a platform failure into an error.
namespace SourceLine {
constexpr std::uint32_t ProcessUpdateSets = 150;
constexpr std::uint32_t SetFolderRefused = 218;  // an id: no source line of its own, frozen like the others
constexpr std::uint32_t ProcessUpdateSet = 221;
constexpr std::uint32_t InvalidFileName = 235;
constexpr std::uint32_t TargetRefused = 238;  // an id: no source line of its own, frozen like the others
constexpr std::uint32_t ReadFailed = 241;
constexpr std::uint32_t RuleFailed = 264;
constexpr std::uint32_t BackupFailed = 270;
constexpr std::uint32_t CreateFailed = 282;
constexpr std::uint32_t WriteFailed = 291;
constexpr std::uint32_t UpdateTargetFile = 294;
}  // namespace SourceLine

[[noreturn]] void RaiseFileError(std::uint32_t line, std::int32_t number, const TargetFile& file) {
    throw Exception(kTxtManagerModule, line, number, file.Path);
}

void LogAndReport(const Exception& error, MSIHANDLE session) {
    error.Log();
    ReportError(error, session);
}

// A folder the set may search and write in: a full path, on a drive ("C:\") or a network share
// ("\\server\share"), never one the process's current folder would complete.
bool IsFullFolder(const std::wstring& folder) {
    if (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) return true;
    return folder.size() >= 3 && folder[0] == L'\\' && folder[1] == L'\\';
}

// The set's folder made full once, before its search and its journal records, so that two
// spellings of one folder ("C:\App\" and "C:\App\sub\..\") give one path for one file.
bool MakeSetFolderFull(UpdateSet& set) {
    if (!IsFullFolder(set.Directory)) return false;
    std::wstring full = FullPathName(set.Directory);
    if (!IsFullFolder(full)) return false;
    set.Directory = std::move(full);
    return true;
}

// The author learns of a set that could not run: the error names its folder.
void ReportRefusedSetFolder(MSIHANDLE session, const UpdateSet& set) noexcept {
    try {
        throw Exception(kTxtManagerModule, SourceLine::SetFolderRefused, ErrorNumber::ReadFailed, set.Directory);
    } catch (...) {
        HandleCaughtFailure(session, SourceLine::SetFolderRefused);
    }
}

// Running out of memory inside a rule is that rule failing on this file: the text as it was
// before the rule is all the run keeps.
RuleResult ApplyRuleWithinMemory(const UpdateRule& rule, bool fileExists, TargetFile& file, std::wstring& text) {
    try {
        return ApplyRule(rule, fileExists, file, text);
    } catch (const std::bad_alloc&) {
        return RuleResult{};
    }
}

// Whether the file, read again through its open, holds this text: asked only when rules changed
// the text and others may have changed it back.
bool FileHoldsText(CheckedFile& target, const TargetFile& file, const std::wstring& text) {
    TargetFile again(file.Path, file.KeepBackup);
    std::wstring current;
    return target.Handle.Rewind() && ReadTextFrom(target.Handle, target.Information.Size, again, current) &&
           again.Encoding == file.Encoding && again.UndecodedTail == file.UndecodedTail && current == text;
}

// Applies the set's rules in order and answers whether the text now differs from what was read.
// Each rule tells whether it changed the text; only where two or more did, one may have undone
// another: a text of another length than it was read with did change, and one of the same length
// is compared with the file, read again through its open. A content rule asks whether the file
// exists: its one open has told.
bool ApplyRules(const UpdateSet& set, bool fileExists, CheckedFile& target, TargetFile& file, std::wstring& text) {
    const std::vector<const UpdateRule*> rules = RulesInOrder(set);
    const std::size_t lengthAsRead = text.size();
    std::size_t changing = 0;
    for (const UpdateRule* rule : rules) {
        const RuleResult result = ApplyRuleWithinMemory(*rule, fileExists, file, text);
        if (!result.Applied) RaiseFileError(SourceLine::RuleFailed, ErrorNumber::RuleFailed, file);
        if (result.Changed) ++changing;
    }
    // A file that did not exist had no text: any text is new.
    if (!fileExists) return !text.empty();
    if (changing < 2) return changing == 1;
    return text.size() != lengthAsRead || !FileHoldsText(target, file, text);
}

// The new text made ready before anything is backed up or written: a text the file's encoding
// cannot hold fails the file while it is still as it was.
PreparedText PrepareOrFail(const TargetFile& file, const std::wstring& text, std::uint32_t line) {
    PreparedText prepared;
    if (!PrepareText(file, text, prepared)) RaiseFileError(line, ErrorNumber::WriteFailed, file);
    return prepared;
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
void CreateTargetFile(BackupJournal& journal, const FilePlace& place, TargetFile& file, const std::wstring& text,
                      EditedFiles& edited) {
    const PreparedText prepared = PrepareOrFail(file, text, SourceLine::CreateFailed);
    CheckedFile created;
    if (CreateCheckedFile(file.Path, place, FILE_ATTRIBUTE_NORMAL, created) != OpenOutcome::Opened) {
        RaiseFileError(SourceLine::CreateFailed, ErrorNumber::WriteFailed, file);
    }
    const BackupRecord record = BackupRecord::BuiltFromScratch();
    if (!journal.AddBackupEntry(file.Path, record)) {
        created.Handle.MarkForDeletion();
        RaiseFileError(SourceLine::CreateFailed, ErrorNumber::WriteFailed, file);
    }
    file.Backup = record;
    edited.Remember(created.FinalPath, file);
    // Created by this open: empty, and the file it checked.
    if (!WritePreparedTextTo(created.Handle, prepared)) {
        RaiseFileError(SourceLine::CreateFailed, ErrorNumber::WriteFailed, file);
    }
}

// An existing file is backed up from the bytes its open read and recorded before it is written
// through that same open, so rollback can restore it and the write reaches the file that was read.
// A file this run recorded already keeps that first record: it holds the bytes from before the run.
// A file too big to keep its bytes beside its text is read again through its open for the backup.
void RewriteTargetFile(BackupJournal& journal, PathSet& runBackups, CheckedFile& target, std::string_view read,
                       TargetFile& file, const std::wstring& text, EditedFiles& edited) {
    const PreparedText prepared = PrepareOrFail(file, text, SourceLine::WriteFailed);
    if (!target.Writable) RaiseFileError(SourceLine::WriteFailed, ErrorNumber::WriteFailed, file);
    if (const TargetFile* recorded = edited.Find(target.FinalPath)) {
        // Its first record decides whether the backup stays after commit, as it always has.
        file.Backup = recorded->Backup;
    } else {
        // An empty file's bytes are no bytes either way: it is read again too, and gives none.
        const BackupSource source{read, target.Information.Attributes, target.Information.LastWrite,
                                  target.NameFolder, read.empty() ? &target.Handle : nullptr};
        const BackupRecord backup = BackupTargetFile(file, source);
        if (backup.Kind == BackupKind::None) RaiseFileError(SourceLine::BackupFailed, ErrorNumber::WriteFailed, file);
        runBackups.Add(backup.Path);
        if (!journal.AddBackupEntry(file.Path, backup)) {
            // A file written without its record could not be rolled back; the copy, recorded nowhere,
            // is of no use to anyone.
            RemoveBackupFile(backup.Path);
            RaiseFileError(SourceLine::BackupFailed, ErrorNumber::WriteFailed, file);
        }
        file.Backup = backup;
        edited.Remember(target.FinalPath, file);
    }
    if (!WriteThrough(target, prepared)) RaiseFileError(SourceLine::WriteFailed, ErrorNumber::WriteFailed, file);
}

// The pipeline of one file, through one open of it made without following links; raises on every
// failure. A file that is a link not trusted, has a second name, or lies outside the folders the
// set's search allowed is refused like a file that cannot be written.
void UpdateFile(BackupJournal& journal, PathSet& runBackups, EditedFiles& edited, UpdateSet& set,
                TargetFile& file) {
    if (HasInvalidFileName(file.Path)) RaiseFileError(SourceLine::InvalidFileName, ErrorNumber::InvalidFileName, file);
    // Taken when the set starts; a file given without its set's run takes it here.
    if (set.AllowedFolders.empty()) ResolveSetFolder(set);
    const FilePlace place{set.AllowedFolders, false};
    CheckedFile target;
    const OpenOutcome opened = OpenCheckedFile(file.Path, place, FileUse::Edit, target);
    if (opened == OpenOutcome::Refused) RaiseFileError(SourceLine::TargetRefused, ErrorNumber::WriteFailed, file);
    if (opened != OpenOutcome::Opened && opened != OpenOutcome::Missing) {
        RaiseFileError(SourceLine::ReadFailed, ErrorNumber::ReadFailed, file);
    }
    const bool existed = opened == OpenOutcome::Opened;
    // The bytes of a file read in one piece are kept for its backup; a bigger file's are released
    // piece by piece as they become text, before the rules run.
    std::string read;
    std::wstring text;
    // The size comes with what the open's checks asked for: no query of its own.
    if (existed && !ReadTextFrom(target.Handle, target.Information.Size, file, text, &read)) {
        RaiseFileError(SourceLine::ReadFailed, ErrorNumber::ReadFailed, file);
    }
    // An unchanged file keeps its bytes and its time stamps: no backup, no record, no write.
    if (!ApplyRules(set, existed, target, file, text)) return;
    if (existed) {
        RewriteTargetFile(journal, runBackups, target, read, file, text, edited);
    } else if (SetCreatesFile(set)) {
        CreateTargetFile(journal, place, file, text, edited);
    }
}

}  // namespace

void HandleCaughtFailure(MSIHANDLE session, std::uint32_t line) noexcept {
    try {
        try {
            throw;
        } catch (const Exception& error) {
            LogAndReport(error, session);
        } catch (const FailureCode& failure) {
            LogAndReport(Exception(kTxtManagerModule, line, failure), session);
        } catch (const std::bad_alloc&) {
            // Running out of memory is the string support's failure code, reported like the others.
            LogAndReport(Exception(kTxtManagerModule, line, FailureCode{E_OUTOFMEMORY}), session);
        } catch (const ComError& error) {
            LogAndReport(Exception(kTxtManagerModule, line, error), session);
        } catch (const std::exception& error) {
            DebugLog(error.what());
        } catch (...) {
            DebugLog("Unknown exception !");
        }
    } catch (...) {
        // A failure while reporting a failure must not reach the installer: the operation's
        // false result still fails the file or the action.
    }
}

UINT TxtManager::ProcessUpdateSets() {
    try {
        if (Sets.empty()) return ERROR_SUCCESS;
        const std::int32_t ticks = ConfigurationTicks(Sets.size());
        for (std::size_t i = 0; i < Sets.size(); ++i) {
            if (ProcessUpdateSet(Sets[i], ShareOfTicks(ticks, i, Sets.size()))) continue;
            // Rollback restores what the sets edited so far, whichever way the run ended.
            return Progress.Cancelled() ? ERROR_INSTALL_USEREXIT : ERROR_INSTALL_FAILURE;
        }
        if (RollbackDisabled) {
            DebugLog("Rollback disabled -> delete backup files.");
            journal_.reset();
            CommitCleanup();
            RemoveBackupJournal(ProductCode);
        }
        return ERROR_SUCCESS;
    } catch (...) {
        HandleCaughtFailure(Session, SourceLine::ProcessUpdateSets);
        return ERROR_INSTALL_FAILURE;
    }
}

bool TxtManager::ProcessUpdateSet(UpdateSet& set, std::int32_t ticks) {
    try {
        if (!MakeSetFolderFull(set)) {
            // An empty or relative folder touches nothing: resolved against the current folder it
            // would edit whatever lies there (under the installer, usually the system folder).
            ReportRefusedSetFolder(Session, set);
            if ((set.Options & SetOption::StopOnFailure) != 0) return false;
            return Progress.Advance(ticks);
        }
        if (set.Files.empty()) {
            CollectTargetFiles(set);
        } else {
            ResolveSetFolder(set);
        }
        // A set's files are found when it is reached, beside the backups earlier sets made.
        if (!runBackups_.Empty()) {
            std::erase_if(set.Files, [this](const TargetFile& file) { return runBackups_.Contains(file.Path); });
        }
        // A set that found nothing still moves the bar by its share.
        if (set.Files.empty()) return Progress.Advance(ticks);
        // Each name moves the bar by an equal part of the set's share; the rest follows the set.
        if (!Progress.StartFiles(ticks, set.Files.size())) return false;
        for (std::size_t index = 0; index < set.Files.size(); ++index) {
            TargetFile& file = set.Files[index];
            if (!Progress.NextFile(index, file.Path)) return false;
            if (!UpdateTargetFile(set, file)) {
                if ((set.Options & SetOption::StopOnFailure) != 0) return false;
                // A file that could not be put back, and no longer holds what its backup holds, must
                // not reach the commit, which would delete its only good copy: failing the action
                // leaves it to the installer's rollback. A write that failed before it changed a byte
                // loses nothing.
                const TargetFile undo = edited_.UndoOf(file);
                const bool restored = RollbackTxtFile(undo);
                edited_.Forget(undo);
                if (!restored && !TargetMatchesBackup(undo.Path, undo.Backup.Path)) return false;
            }
        }
        return Progress.FinishFiles();
    } catch (...) {
        HandleCaughtFailure(Session, SourceLine::ProcessUpdateSet);
        return false;
    }
}

bool TxtManager::UpdateTargetFile(UpdateSet& set, TargetFile& file) {
    try {
        UpdateFile(Journal(), runBackups_, edited_, set, file);
        return true;
    } catch (...) {
        HandleCaughtFailure(Session, SourceLine::UpdateTargetFile);
        return false;
    }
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

void EditedFiles::Forget(const TargetFile& undone) {
    std::erase_if(files_, [&](const auto& entry) {
        return entry.second.Path == undone.Path && entry.second.Backup == undone.Backup;
    });
}

BackupJournal& TxtManager::Journal() {
    if (!journal_) journal_ = std::make_unique<BackupJournal>(ProductCode);
    return *journal_;
}

void TxtManager::CommitCleanup() {
    linemender::CommitCleanup(ProductCode);
}

}  // namespace linemender
