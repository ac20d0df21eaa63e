// The update manager of one entry-point call: the run's properties, its update sets and rules,
// and the configuration work over them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "backup/BackupJournal.h"
#include "driver/Apply.h"
#include "driver/Failures.h"
#include "model/UpdateModel.h"
#include "platform/FileSystem.h"
#include "platform/PathSet.h"
#include "platform/winapi.h"
#include "session/Progress.h"

namespace linemender {

class CustomActionDataReader;

// The action a manager serves; only configuration builds sets and rules.
enum class Phase { Configuration = 0, Commit = 1, Rollback = 2 };

// How one update set's run ended: every file done (failed files undone where the set allows it),
// the action failed, or the user cancelled.
enum class SetOutcome { Done, Failed, Cancelled };

class TxtManager {
public:
    explicit TxtManager(MSIHANDLE session) : Session(session), Progress(session) {}

    TxtManager(const TxtManager&) = delete;
    TxtManager& operator=(const TxtManager&) = delete;

    // Fills ProductCode and RollbackDisabled, and in the configuration phase the sets and rules.
    void CollectData(const CustomActionDataReader& data, Phase phase);

    // The configuration run: 0, 1602 when the user cancelled, or 1603. It moves the progress bar
    // by ConfigurationTicks(Sets.size()), what the immediate action added, each set by its share.
    UINT ProcessUpdateSets();
    // One set's files in order, each named in the progress dialog before it is examined (in a set
    // of more than kNamesPerSet files, one in each hundredth), each name moving the bar by its part
    // of the set's ticks. A cancel stops it before the next file that is named.
    SetOutcome ProcessUpdateSet(UpdateSet& set, std::int32_t ticks = 0);
    // Examines the file, then applies what examine decided; false when the file failed, which is
    // reported.
    bool UpdateTargetFile(UpdateSet& set, TargetFile& file);

    // Deletes this product's backups not marked keep, with every redundant backup, in the sets'
    // folders only (ResolveSetFolders).
    void CommitCleanup();
    // Rolls back every journal entry of this product in the sets' folders (ResolveSetFolders).
    void RollbackJournal();

    // The final paths of the sets' folders, each made full and resolved as a set's start does it
    // (once: a set that started keeps its own); a folder that does not resolve gives none.
    std::vector<std::wstring> ResolveSetFolders();
    // Those of the sets that started, for the undo of a failed file while the run goes on.
    std::vector<std::wstring> ResolvedSetFolders() const;

    // The set of that key, or null.
    UpdateSet* FindSet(const std::wstring& key);
    // Adds the set unless its key is taken; answers whether it was added.
    bool AddSet(UpdateSet set);

    MSIHANDLE Session = 0;
    std::wstring ProductCode;
    // The carried RollbackDisabled property: any value, even "0", disables rollback.
    bool RollbackDisabled = false;
    std::vector<UpdateSet> Sets;                     // in the order of their rows, which is the order they run in
    std::vector<std::unique_ptr<UpdateRule>> Rules;  // every collected rule, claimed or not
    ProgressReporter Progress;

private:
    // The journal of this run's product, opened at the first record.
    BackupJournal& Journal();
    // The set's files, once they are found and the progress bar knows how many there are.
    SetOutcome ProcessFiles(UpdateSet& set);

    std::unordered_map<std::wstring, std::size_t> setIndex_;
    // Every backup copy this run made: a later set's search finds them beside their targets, and
    // editing one would change what rollback puts back.
    PathSet runBackups_;
    EditedFiles edited_;
    CreationFolder creationFolder_;
    std::unique_ptr<BackupJournal> journal_;
};

}  // namespace linemender
