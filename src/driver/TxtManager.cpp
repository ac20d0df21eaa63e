// The file update driver: every update set, every target file, each examined and then applied.
// The only code of the library that raises; it catches what it raises, and the entry-point
// bracket what escapes elsewhere, both through the handlers of Failures.h.
#include "driver/TxtManager.h"

#include <optional>
#include <utility>

#include "backup/RollbackCommit.h"
#include "driver/Examine.h"
#include "driver/SourceLines.h"
#include "session/Exception.h"
#include "session/SessionLogger.h"

namespace linemender {
namespace {

// A progress message the user answered with a cancel ends the set as cancelled.
SetOutcome DoneUnlessCancelled(bool sent) {
    return sent ? SetOutcome::Done : SetOutcome::Cancelled;
}

bool StopsOnFailure(const UpdateSet& set) {
    return (set.Options & SetOption::StopOnFailure) != 0;
}

}  // namespace

UINT TxtManager::ProcessUpdateSets() {
    try {
        if (Sets.empty()) return ERROR_SUCCESS;
        const std::int32_t ticks = ConfigurationTicks(Sets.size());
        for (std::size_t i = 0; i < Sets.size(); ++i) {
            const SetOutcome outcome = ProcessUpdateSet(Sets[i], ShareOfTicks(ticks, i, Sets.size()));
            if (outcome == SetOutcome::Done) continue;
            // Rollback restores what the sets edited so far, whichever way the run ended.
            return outcome == SetOutcome::Cancelled ? ERROR_INSTALL_USEREXIT : ERROR_INSTALL_FAILURE;
        }
        creationFolder_.Release();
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

SetOutcome TxtManager::ProcessUpdateSet(UpdateSet& set, std::int32_t ticks) {
    try {
        const ExaminedSet examined = ExamineSet(set, runBackups_);
        if (examined.Failure) ReportFailure(Session, *examined.Failure);
        // A set whose folder is refused, or that found nothing, still moves the bar by its share.
        if (examined.FolderRefused) {
            return StopsOnFailure(set) ? SetOutcome::Failed : DoneUnlessCancelled(Progress.Advance(ticks));
        }
        if (!examined.Ready) return SetOutcome::Failed;
        if (set.Files.empty()) return DoneUnlessCancelled(Progress.Advance(ticks));
        // Each name moves the bar by an equal part of the set's share; the rest follows the set.
        if (!Progress.StartFiles(ticks, set.Files.size())) return SetOutcome::Cancelled;
        return ProcessFiles(set);
    } catch (...) {
        HandleCaughtFailure(Session, SourceLine::ProcessUpdateSet);
        return SetOutcome::Failed;
    }
}

SetOutcome TxtManager::ProcessFiles(UpdateSet& set) {
    for (std::size_t index = 0; index < set.Files.size(); ++index) {
        TargetFile& file = set.Files[index];
        if (!Progress.NextFile(index, file.Path)) return SetOutcome::Cancelled;
        if (UpdateTargetFile(set, file)) continue;
        if (StopsOnFailure(set)) return SetOutcome::Failed;
        FolderPlaces places(ResolvedSetFolders());
        if (!UndoFailedFile(edited_, file, places)) return SetOutcome::Failed;
    }
    return DoneUnlessCancelled(Progress.FinishFiles());
}

bool TxtManager::UpdateTargetFile(UpdateSet& set, TargetFile& file) {
    std::optional<Exception> failure;
    try {
        ExaminedFile examined;
        ExamineFile(set, file, {}, examined);
        if (examined.Outcome != FileOutcome::Failed) {
            if (examined.Outcome != FileOutcome::Unchanged) {
                ApplyExamined({Journal(), runBackups_, edited_, creationFolder_}, examined, file);
            }
            return true;
        }
        failure = std::move(examined.Failure);
    } catch (...) {
        HandleCaughtFailure(Session, SourceLine::UpdateTargetFile);
        return false;
    }
    // Reported once the file's open is closed, as a failure the steps raise is.
    if (failure) ReportFailure(Session, *failure);
    return false;
}

BackupJournal& TxtManager::Journal() {
    if (!journal_) journal_ = std::make_unique<BackupJournal>(ProductCode);
    return *journal_;
}

void TxtManager::CommitCleanup() {
    linemender::CommitCleanup(ProductCode, ResolveSetFolders());
}

void TxtManager::RollbackJournal() {
    linemender::RollbackJournal(ProductCode, ResolveSetFolders());
}

}  // namespace linemender
