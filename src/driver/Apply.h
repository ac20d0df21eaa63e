// Apply, the second half of the configuration's work on a file: what examine decided made so, with
// a backup and a journal record first, so that rollback can restore it; and the undo of a file
// that failed on the way.
#pragma once

#include <map>
#include <string>

#include "backup/BackupJournal.h"
#include "driver/Examine.h"
#include "model/UpdateModel.h"
#include "platform/PathSet.h"

namespace linemender {

// The files a run has recorded in the journal, by their final paths: a file reached again, by
// another set or through another spelling of its folder, keeps its one backup and its one record,
// so rollback restores its bytes from before the run. A file's final path names it alone, since a
// file with a second hard link is refused; unlike its identity, the system tells it without asking
// the volume (under Wine a request to another process for every file).
class EditedFiles {
public:
    // The record (journal value name and record) of the file at that final path, or null.
    const TargetFile* Find(const std::wstring& finalPath) const;
    void Remember(const std::wstring& finalPath, const TargetFile& recorded);
    // What undoing a failed file of the run must undo: the record its first reach made.
    TargetFile UndoOf(const TargetFile& file) const;
    // After an undo: the file's backup is gone, so a later reach needs a backup of its own.
    void Forget(const TargetFile& undone);

private:
    std::map<std::wstring, TargetFile> files_;
};

// What applying adds to: the run's journal, every backup copy it made (a later set's search finds
// them beside their targets, and editing one would change what rollback puts back), the files it
// recorded.
struct RunRecords {
    BackupJournal& Journal;
    PathSet& Backups;
    EditedFiles& Edited;
};

// Backs up, records and writes a file examined as changed; records and creates one examined as
// created. Raises the file's error on every failure.
void ApplyExamined(const RunRecords& run, ExaminedFile& examined, TargetFile& file);

// Undoes a failed file of a set without StopOnFailure: restores what the record its first reach
// made holds, and forgets that record. False when the file could not be put back and no longer
// holds what its backup holds: the commit would delete its only good copy, so the action must
// fail and leave it to the installer's rollback. A write that failed before it changed a byte
// loses nothing.
bool UndoFailedFile(EditedFiles& edited, const TargetFile& file);

}  // namespace linemender
