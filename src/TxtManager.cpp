// The file update driver: every update set, every target file, one pipeline per file.
// The only code of the library that raises; it catches what it raises, and the entry-point
// bracket what escapes elsewhere, both through HandleCaughtFailure.
#include "TxtManager.h"

#include <algorithm>
#include <exception>
#include <new>

#include "backup/BackupFiles.h"
#include "backup/BackupJournal.h"
#include "backup/RollbackCommit.h"
#include "engine/Discovery.h"
#include "engine/FindReplace.h"
#include "engine/PathOps.h"
#include "engine/TextFileCodec.h"
#include "msidata/ErrorReport.h"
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

bool ApplyRule(const UpdateRule& rule, TargetFile& file, std::wstring& text) {
    if (rule.RuleKind() == RuleKindCode::Content) {
        return ApplyContentRule(static_cast<const ContentRule&>(rule), file, text);
    }
    return ApplyReplaceRule(static_cast<const ReplaceRule&>(rule), text);
}

// Running out of memory inside a rule is that rule failing on this file: the text as it was
// before the rule is all the run keeps.
bool ApplyRuleWithinMemory(const UpdateRule& rule, TargetFile& file, std::wstring& text) {
    try {
        return ApplyRule(rule, file, text);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void ApplyRules(const UpdateSet& set, TargetFile& file, std::wstring& text) {
    for (const UpdateRule* rule : RulesInOrder(set)) {
        if (!ApplyRuleWithinMemory(*rule, file, text)) {
            RaiseFileError(SourceLine::RuleFailed, ErrorNumber::RuleFailed, file);
        }
    }
}

// The new bytes, made before anything is backed up or written: a text the file's encoding cannot
// hold fails the file while it is still as it was.
std::string EncodeOrFail(const TargetFile& file, const std::wstring& text, std::uint32_t line) {
    std::string bytes;
    if (!EncodeText(file, text, bytes)) RaiseFileError(line, ErrorNumber::WriteFailed, file);
    return bytes;
}

// A missing file is recorded as built from scratch before it is made, so rollback deletes it
// whatever happens to the write.
void CreateTargetFile(const std::wstring& productCode, TargetFile& file, const std::wstring& text) {
    // The existence test sees only rooted paths and nothing when its search fails. Creating over a
    // file it missed would empty that file, and the record would have rollback delete it.
    if (ReadFileAttributes(file.Path) != INVALID_FILE_ATTRIBUTES) {
        RaiseFileError(SourceLine::CreateFailed, ErrorNumber::WriteFailed, file);
    }
    const std::string bytes = EncodeOrFail(file, text, SourceLine::CreateFailed);
    const BackupRecord record = BackupRecord::BuiltFromScratch();
    if (!AddBackupEntry(productCode, file.Path, record)) {
        RaiseFileError(SourceLine::CreateFailed, ErrorNumber::WriteFailed, file);
    }
    file.Backup = record;
    if (!WriteEncodedText(file, bytes, true)) RaiseFileError(SourceLine::CreateFailed, ErrorNumber::WriteFailed, file);
}

// An existing file is copied and recorded before it is written, so rollback can restore it.
void RewriteTargetFile(const std::wstring& productCode, PathSet& runBackups, TargetFile& file,
                       const std::wstring& text) {
    const std::string bytes = EncodeOrFail(file, text, SourceLine::WriteFailed);
    const BackupRecord backup = BackupTargetFile(file);
    if (backup.Kind == BackupKind::None) RaiseFileError(SourceLine::BackupFailed, ErrorNumber::WriteFailed, file);
    runBackups.Add(backup.Path);
    if (!AddBackupEntry(productCode, file.Path, backup)) {
        // A file written without its record could not be rolled back; the copy, recorded nowhere,
        // is of no use to anyone.
        RemoveBackupFile(backup.Path);
        RaiseFileError(SourceLine::BackupFailed, ErrorNumber::WriteFailed, file);
    }
    file.Backup = backup;
    if (!WriteEncodedText(file, bytes, false)) RaiseFileError(SourceLine::WriteFailed, ErrorNumber::WriteFailed, file);
}

// The pipeline of one file; raises on every failure.
void UpdateFile(const std::wstring& productCode, PathSet& runBackups, const UpdateSet& set, TargetFile& file) {
    if (HasInvalidFileName(file.Path)) RaiseFileError(SourceLine::InvalidFileName, ErrorNumber::InvalidFileName, file);
    const bool existed = FileExists(file.Path);
    std::wstring text;
    if (existed && !ReadText(file, text)) RaiseFileError(SourceLine::ReadFailed, ErrorNumber::ReadFailed, file);
    const std::wstring original = text;
    ApplyRules(set, file, text);
    // An unchanged file keeps its bytes and its time stamps: no backup, no record, no write.
    if (text == original) return;
    if (existed) {
        RewriteTargetFile(productCode, runBackups, file, text);
    } else if (SetCreatesFile(set)) {
        CreateTargetFile(productCode, file, text);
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
        for (UpdateSet& set : Sets) {
            if (!ProcessUpdateSet(set)) return ERROR_INSTALL_FAILURE;
        }
        if (!RollbackDisabled.empty()) {
            DebugLog("Rollback disabled -> delete backup files.");
            CommitCleanup();
            RemoveBackupJournal(ProductCode);
        }
        return ERROR_SUCCESS;
    } catch (...) {
        HandleCaughtFailure(Session, SourceLine::ProcessUpdateSets);
        return ERROR_INSTALL_FAILURE;
    }
}

bool TxtManager::ProcessUpdateSet(UpdateSet& set) {
    try {
        if (!MakeSetFolderFull(set)) {
            // An empty or relative folder touches nothing: resolved against the current folder it
            // would edit whatever lies there (under the installer, usually the system folder).
            ReportRefusedSetFolder(Session, set);
            return (set.Options & SetOption::StopOnFailure) == 0;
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
        for (TargetFile& file : set.Files) {
            if (UpdateTargetFile(set, file)) continue;
            if ((set.Options & SetOption::StopOnFailure) != 0) return false;
            // A file that could not be put back, and no longer holds what its backup holds, must not
            // reach the commit, which would delete its only good copy: failing the action leaves it
            // to the installer's rollback. A write that failed before it changed a byte loses nothing.
            if (!RollbackTxtFile(file) && !TargetMatchesBackup(file.Path, file.Backup.Path)) return false;
        }
        return true;
    } catch (...) {
        HandleCaughtFailure(Session, SourceLine::ProcessUpdateSet);
        return false;
    }
}

bool TxtManager::UpdateTargetFile(UpdateSet& set, TargetFile& file) {
    try {
        UpdateFile(ProductCode, runBackups_, set, file);
        return true;
    } catch (...) {
        HandleCaughtFailure(Session, SourceLine::UpdateTargetFile);
        return false;
    }
}

void TxtManager::CommitCleanup() {
    linemender::CommitCleanup(ProductCode);
}

}  // namespace linemender
