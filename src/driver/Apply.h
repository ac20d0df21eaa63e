// Apply, the second half of the configuration's work on a file: what examine decided made so, with
// a backup and a journal record first, so that rollback can restore it; and the undo of a file
// that failed on the way.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "backup/BackupJournal.h"
#include "driver/Examine.h"
#include "files/CheckedFiles.h"
#include "model/UpdateModel.h"
#include "platform/PathSet.h"
#include "platform/winapi.h"

namespace linemender {

// The bytes a set found in a file that an earlier set of the run recorded, kept while it writes
// the file: the file's one backup holds its bytes from before the run, so undoing this write puts
// these back instead, with the attributes and write time they had.
struct FoundContent {
    std::wstring Path;       // as the set's open named it
    std::wstring FinalPath;  // the file that open reached
    FilePlace Place;         // where the set's open allowed it
    std::string Bytes;
    DWORD Attributes = FILE_ATTRIBUTE_NORMAL;
    FILETIME LastWrite{};
};

// The files a run has recorded in the journal, by their final paths compared as the file system
// compares names: a file reached again, by another set or through another spelling of its folder,
// keeps its one backup and its one record, so rollback restores its bytes from before the run. A
// file's final path names it alone, since a file with a second hard link is refused; unlike its
// identity, the system tells it without asking the volume (under Wine a request to another
// process for every file).
class EditedFiles {
public:
    // The record (journal value name and record) of the file at that final path, or null.
    const TargetFile* Find(const std::wstring& finalPath) const;
    void Remember(const std::wstring& finalPath, const TargetFile& recorded);
    // What undoing a failed file of the run must undo: the record its first reach made.
    TargetFile UndoOf(const TargetFile& file) const;
    // After an undo: the file's backup is gone, so a later reach needs a backup of its own.
    void Forget(const TargetFile& undone);

    // What the file being written now held before its write, when an earlier set recorded it.
    void KeepFound(FoundContent found) { found_ = std::move(found); }
    // Those bytes, once, for the file its set names by that path; nothing for any other file.
    std::optional<FoundContent> TakeFound(const std::wstring& path);
    // The write they were kept for went well.
    void DropFound() { found_.reset(); }

private:
    NameMap<TargetFile> files_;
    std::optional<FoundContent> found_;
};

// What applying adds to: the run's journal, every backup copy it made (a later set's search finds
// them beside their targets, and editing one would change what rollback puts back), the files it
// recorded, and what it holds to make new files.
struct RunRecords {
    BackupJournal& Journal;
    PathSet& Backups;
    EditedFiles& Edited;
    // The folder the run made its last new file in, held for the next one there.
    CreationFolder& Folder;
};

// Backs up, records and writes a file examined as changed; records and creates one examined as
// created. Raises the file's error on every failure.
void ApplyExamined(const RunRecords& run, ExaminedFile& examined, TargetFile& file);

// Undoes a failed file of a set without StopOnFailure. A file an earlier set of the run recorded
// gets back the bytes this set found, and keeps that record and its backup for rollback; a file
// this set recorded is restored from what that record holds, and the record is forgotten. False
// when the file could not be put back and no longer holds the bytes it should: the commit would
// delete or keep the wrong thing, so the action must fail and leave it to the installer's
// rollback. A write that failed before it changed a byte loses nothing, and a file that failed
// before its write began has nothing to undo.
bool UndoFailedFile(EditedFiles& edited, const TargetFile& file, FolderPlaces& places);

}  // namespace linemender
