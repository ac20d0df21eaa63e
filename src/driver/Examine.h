// Examine, the first half of the configuration's work on an update set: its folder resolved, its
// files found, and each file opened, read and run through the rules, with what would become of it
// decided as a value. Nothing is written: the configuration action applies what examine decided
// (Apply.h), `linemend check` shows it, so the preview is what the installation does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/CheckedFiles.h"
#include "model/UpdateModel.h"
#include "platform/PathSet.h"
#include "session/Exception.h"
#include "text/CompiledRule.h"
#include "text/TextFileCodec.h"

namespace linemender {

// What the start of a set decided.
struct ExaminedSet {
    bool Ready = false;          // its files are found; false when the set cannot run
    bool FolderRefused = false;  // its folder is empty or not full once formatted, or unreachable
    // Its folder is reached only through a link that is not trusted, or a name on the way to it is
    // no folder.
    bool FolderUnreachable = false;
    // The error to report: the refused folder's (4112, naming it), or that of a failure while its
    // files were found.
    std::optional<Exception> Failure;
};

// Makes the set's folder full (GetFullPathNameW), so that two spellings of one folder give one
// path for one file; false, leaving it, for a folder that is empty or not full, which would be
// resolved against the process's current folder. Rollback and commit make their folders full so too.
bool MakeSetFolderFull(UpdateSet& set);

// Makes the set's folder full and takes its final path once, finds its files from that path unless
// it holds some, and leaves out every backup this run made, which a search finds beside its
// target. A folder that is missing finds nothing; one that is refused is reported. Never raises.
ExaminedSet ExamineSet(UpdateSet& set, const PathSet& runBackups) noexcept;

enum class FileOutcome { Unchanged, Changed, Created, Failed };

// What one rule did to a file's text.
struct RuleEffect {
    const UpdateRule* Rule = nullptr;
    RuleResult Result;
};

// The texts earlier sets of a run that writes nothing gave to files, by final path, so that a
// later set examines a file as they left it, as it would find it in an installation.
class TextsInMemory {
public:
    struct Text {
        TextEncoding Encoding = TextEncoding::NotSet;
        std::string UndecodedTail;
        std::wstring Units;
    };
    const Text* Find(const std::wstring& finalPath) const;
    void Remember(const std::wstring& finalPath, const TargetFile& file, const std::wstring& text);

private:
    NameMap<Text> texts_;  // by canonical spelling
};

struct ExamineOptions {
    bool KeepTextBefore = false;             // keep the text as read, to show what the rules did
    const TextsInMemory* Earlier = nullptr;  // texts earlier sets of the run gave files unwritten
};

// One file examined: what the configuration would do with it, and what applying that needs. It
// holds the file's open, and its prepared text refers to its own Text, so it stays where it is.
struct ExaminedFile {
    ExaminedFile() = default;
    ExaminedFile(const ExaminedFile&) = delete;
    ExaminedFile& operator=(const ExaminedFile&) = delete;

    std::int32_t ErrorNumber() const { return Failure ? Failure->Number : 0; }

    FileOutcome Outcome = FileOutcome::Unchanged;
    // A failed file's error as the installer is told it: its number (4112, 4116, 4158, 4159) with
    // the path, or a ready message; nothing for a failure that only the debug log tells.
    std::optional<Exception> Failure;
    const UpdateRule* FailedRule = nullptr;  // the rule that could not be applied (4159)
    std::vector<RuleEffect> Rules;           // the rules applied, in the order they ran
    bool Existed = false;                    // its open found it
    std::wstring TextBefore;                 // as read (empty for a missing file), when asked
    std::wstring Text;                       // after the rules
    PreparedText Prepared;                   // of Text, for a file changed or created
    CheckedFile Target;                      // the open of an existing file, for its backup and write
    std::string Read;                        // its bytes when they came in one piece, for the backup
    FilePlace Place;                         // where the set may create the file
};

// Examines one file of the set, through one open of it made without following links. Never
// raises: what escapes the steps fails the file, with the error it is reported as.
void ExamineFile(UpdateSet& set, TargetFile& file, const ExamineOptions& options, ExaminedFile& examined) noexcept;

// Applies one rule to a file's text as examine does (ApplyRule, FindReplace.h), running out of
// memory included: inside a rule that is the rule failing, which fails the file.
RuleResult ApplyRuleWithinMemory(const UpdateRule& rule, bool fileExists, TargetFile& file, std::wstring& text);

}  // namespace linemender
