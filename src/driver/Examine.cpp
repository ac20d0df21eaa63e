// Examine: every step of a file up to the decision, through the one open that a write would use.
#include "driver/Examine.h"

#include <algorithm>
#include <new>

#include "driver/Failures.h"
#include "driver/SourceLines.h"
#include "files/Discovery.h"
#include "platform/FileSystem.h"
#include "platform/PathOps.h"
#include "session/ErrorReport.h"
#include "text/FindReplace.h"

namespace linemender {
namespace {

// A folder the set may search and write in: a full path, on a drive ("C:\") or a network share
// ("\\server\share"), never one the process's current folder would complete.
bool IsFullFolder(const std::wstring& folder) {
    return IsFullPath(folder);
}

// The author learns of a set that could not run: the error names its folder.
std::optional<Exception> RefusedFolderError(const UpdateSet& set) noexcept {
    try {
        return Exception(kTxtManagerModule, SourceLine::SetFolderRefused, ErrorNumber::ReadFailed, set.Directory);
    } catch (...) {
        return CaughtFailure(SourceLine::SetFolderRefused);
    }
}

// A set's files are found when it is reached, beside the backups earlier sets made.
void FindSetFiles(UpdateSet& set, const PathSet& runBackups) {
    if (set.Files.empty()) CollectTargetFiles(set);
    if (!runBackups.Empty()) {
        std::erase_if(set.Files, [&](const TargetFile& file) { return runBackups.Contains(file.Path); });
    }
}

// Always false: the file failed with that error.
bool Fail(ExaminedFile& examined, std::uint32_t line, std::int32_t number, const TargetFile& file) {
    examined.Outcome = FileOutcome::Failed;
    examined.Failure.emplace(kTxtManagerModule, line, number, file.Path);
    return false;
}

// The file's one open, made without following links. A file that is a link, has a second name, is
// not the file its path names or lies outside the set's folder is refused like a file that cannot
// be written.
bool OpenTarget(const TargetFile& file, ExaminedFile& examined) {
    const OpenOutcome opened = OpenCheckedFile(file.Path, examined.Place, FileUse::Edit, examined.Target);
    if (opened == OpenOutcome::Refused) {
        return Fail(examined, SourceLine::TargetRefused, ErrorNumber::WriteFailed, file);
    }
    if (opened != OpenOutcome::Opened && opened != OpenOutcome::Missing) {
        return Fail(examined, SourceLine::ReadFailed, ErrorNumber::ReadFailed, file);
    }
    examined.Existed = opened == OpenOutcome::Opened;
    return true;
}

// The existing file's text: as an earlier set of a run that writes nothing left it, else read
// through its open. The size comes with what the open's checks asked for: no query of its own.
// The bytes of a file read in one piece are kept for its backup; a bigger file's are released
// piece by piece as they become text, before the rules run. Tells whether the text is one that
// only memory holds.
bool ReadTarget(TargetFile& file, const ExamineOptions& options, ExaminedFile& examined, bool& inMemory) {
    const TextsInMemory::Text* earlier =
        options.Earlier != nullptr ? options.Earlier->Find(examined.Target.FinalPath) : nullptr;
    inMemory = earlier != nullptr;
    if (inMemory) {
        file.Encoding = earlier->Encoding;
        file.UndecodedTail = earlier->UndecodedTail;
        examined.Text = earlier->Units;
        return true;
    }
    CheckedFile& target = examined.Target;
    if (!ReadTextFrom(target.Handle, target.Information.Size, file, examined.Text, &examined.Read)) {
        return Fail(examined, SourceLine::ReadFailed, ErrorNumber::ReadFailed, file);
    }
    return true;
}

// Whether the file, read again through its open, holds this text: asked only when rules changed
// the text and others may have changed it back.
bool FileHoldsText(CheckedFile& target, const TargetFile& file, const std::wstring& text) {
    TargetFile again(file.Path, file.KeepBackup);
    std::wstring current;
    return target.Handle.Rewind() && ReadTextFrom(target.Handle, target.Information.Size, again, current) &&
           again.Encoding == file.Encoding && again.UndecodedTail == file.UndecodedTail && current == text;
}

// Applies the set's rules in order and answers whether the text now differs from what was read
// (changed). Each rule tells whether it changed the text; only where two or more did, one may
// have undone another: a text of another length than it was read with did change, and one of the
// same length is compared with the text as read, kept or read again through the file's open.
// False when a rule fails, which fails the file.
bool ApplyRules(const UpdateSet& set, TargetFile& file, ExaminedFile& examined, bool keptBefore, bool& changed) {
    const std::size_t lengthAsRead = examined.Text.size();
    std::size_t changing = 0;
    for (const UpdateRule* rule : RulesInOrder(set)) {
        const RuleResult result = ApplyRuleWithinMemory(*rule, examined.Existed, file, examined.Text);
        if (!result.Applied) {
            examined.FailedRule = rule;
            return Fail(examined, SourceLine::RuleFailed, ErrorNumber::RuleFailed, file);
        }
        examined.Rules.push_back({rule, result});
        if (result.Changed) ++changing;
    }
    const std::wstring& text = examined.Text;
    // A file that did not exist had no text: any text is new.
    if (!examined.Existed) {
        changed = !text.empty();
    } else if (changing < 2) {
        changed = changing == 1;
    } else {
        changed = text.size() != lengthAsRead ||
                  (keptBefore ? text != examined.TextBefore : !FileHoldsText(examined.Target, file, text));
    }
    return true;
}

// A changed file's new text is made ready before anything is backed up or written: a text its
// encoding cannot hold fails the file while it is still as it was, and so does a file its open
// could not write. A missing file is made only by a set that creates it.
void Decide(const UpdateSet& set, const TargetFile& file, ExaminedFile& examined) {
    if (examined.Existed) {
        if (!PrepareText(file, examined.Text, examined.Prepared) || !examined.Target.Writable) {
            Fail(examined, SourceLine::WriteFailed, ErrorNumber::WriteFailed, file);
            return;
        }
        examined.Outcome = FileOutcome::Changed;
    } else if (SetCreatesFile(set)) {
        if (!PrepareText(file, examined.Text, examined.Prepared)) {
            Fail(examined, SourceLine::CreateFailed, ErrorNumber::WriteFailed, file);
            return;
        }
        examined.Outcome = FileOutcome::Created;
    }
}

void Examine(UpdateSet& set, TargetFile& file, const ExamineOptions& options, ExaminedFile& examined) {
    // A folder part whose ".." leads out of the set's folder names a file the set may not touch.
    if (!set.FinalFolder.empty() && !IsWithinFolder(file.Path, set.FinalFolder)) {
        Fail(examined, SourceLine::TargetRefused, ErrorNumber::WriteFailed, file);
        return;
    }
    if (HasInvalidFileName(file.Path)) {
        Fail(examined, SourceLine::InvalidFileName, ErrorNumber::InvalidFileName, file);
        return;
    }
    // Taken when the set starts; a file given without its set's run takes it here.
    if (set.FinalFolder.empty()) ResolveSetFolder(set);
    examined.Place = FilePlace{set.FinalFolder, false};
    bool inMemory = false;
    bool changed = false;
    if (!OpenTarget(file, examined)) return;
    if (examined.Existed && !ReadTarget(file, options, examined, inMemory)) return;
    // A text that is not on disk can only be compared in memory.
    const bool keptBefore = options.KeepTextBefore || inMemory;
    if (keptBefore) examined.TextBefore = examined.Text;
    if (!ApplyRules(set, file, examined, keptBefore, changed)) return;
    // An unchanged file keeps its bytes and its time stamps: no backup, no record, no write.
    if (changed) Decide(set, file, examined);
}

}  // namespace

// Made full once, before the set's search and its journal records.
bool MakeSetFolderFull(UpdateSet& set) {
    if (!IsFullFolder(set.Directory)) return false;
    std::wstring full = FullPathName(set.Directory);
    if (!IsFullFolder(full)) return false;
    set.Directory = std::move(full);
    return true;
}

ExaminedSet ExamineSet(UpdateSet& set, const PathSet& runBackups) noexcept {
    ExaminedSet examined;
    try {
        if (!MakeSetFolderFull(set)) {
            // An empty or relative folder touches nothing: resolved against the current folder it
            // would edit whatever lies there (under the installer, usually the system folder).
            examined.FolderRefused = true;
            examined.Failure = RefusedFolderError(set);
            return examined;
        }
        bool refused = false;
        if (!ResolveSetFolder(set, &refused) && refused) {
            // Reached only through a link that may redirect it, or through a name that is no
            // folder: the set touches nothing, and its author learns why.
            examined.FolderRefused = true;
            examined.FolderUnreachable = true;
            examined.Failure = RefusedFolderError(set);
            return examined;
        }
        FindSetFiles(set, runBackups);
        examined.Ready = true;
    } catch (...) {
        examined.Failure = CaughtFailure(SourceLine::ProcessUpdateSet);
    }
    return examined;
}

void ExamineFile(UpdateSet& set, TargetFile& file, const ExamineOptions& options, ExaminedFile& examined) noexcept {
    try {
        Examine(set, file, options, examined);
    } catch (...) {
        examined.Outcome = FileOutcome::Failed;
        examined.Failure = CaughtFailure(SourceLine::UpdateTargetFile);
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

const TextsInMemory::Text* TextsInMemory::Find(const std::wstring& finalPath) const {
    const auto found = texts_.find(CanonicalSpelling(finalPath));
    return found == texts_.end() ? nullptr : &found->second;
}

void TextsInMemory::Remember(const std::wstring& finalPath, const TargetFile& file, const std::wstring& text) {
    texts_.insert_or_assign(CanonicalSpelling(finalPath), Text{file.Encoding, file.UndecodedTail, text});
}

}  // namespace linemender
