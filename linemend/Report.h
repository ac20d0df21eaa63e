// What `linemend check` found: findings on the package's tables, and, for a run on sample
// folders, what each selected set did to each file. Both outputs (text and JSON) print this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/Examine.h"
#include "model/UpdateModel.h"

namespace linemender::check {

enum class Level { Error, Warning, Note };

// Exit status of the check.
namespace ExitStatus {
constexpr int Clean = 0;
constexpr int Warnings = 1;
constexpr int Errors = 2;
constexpr int Unreadable = 3;  // the package or a folder could not be read
constexpr int Usage = 4;       // the command line is not one the tool takes
}  // namespace ExitStatus

// A second pass of the rules over a file they changed, as a repair or reinstall makes it.
struct RepairChange {
    std::wstring Before;  // the first line the rule changes again, as the first pass left it
    std::wstring After;   // that line after the second pass
};

struct Finding {
    Level Severity = Level::Error;
    std::wstring Table;   // the package table the finding is about; empty for the package itself
    std::wstring Row;     // the row's key: a set's Key, a rule's "Set/Order", an action's name
    std::wstring Set;     // the set whose group it is printed in; empty: the package's group
    std::wstring Reason;  // one line
    std::wstring File;    // the sample file, for findings of the run
    bool HasChange = false;
    RepairChange Change;
};

// What would become of a file: what the configuration's own examine decided.
using linemender::FileOutcome;

struct RuleMatches {
    std::wstring Rule;        // "Set/Order"
    bool Content = false;     // a content rule: Count is 1 when it wrote text, else 0
    std::size_t Count = 0;
};

struct FileResult {
    std::wstring Path;
    FileOutcome Outcome = FileOutcome::Unchanged;
    TextEncoding Encoding = EncodingNotSet;
    std::int32_t ErrorNumber = 0;
    std::wstring ErrorText;     // what the installer would show for ErrorNumber
    std::vector<RuleMatches> Matches;
    std::string Diff;           // unified diff in UTF-8, only with --diff
    std::string Bytes;          // a changed or created file's whole content, as the action writes it
};

struct SetRun {
    std::wstring Key;
    bool Selected = false;     // the chosen mode applies the set
    bool Ran = false;
    std::wstring NotRunReason; // why a selected set was not run
    bool Refused = false;      // ran, and the configuration would refuse it (its finding says why)
    std::int32_t ErrorNumber = 0;  // of a refused set, with the text the installer would show
    std::wstring ErrorText;
    std::wstring Folder;       // the sample folder it ran on
    std::vector<FileResult> Files;
};

struct Report {
    std::wstring Package;       // full path as opened
    bool Uninstall = false;
    bool RunRequested = false;  // at least one --dir was given
    std::vector<Finding> Findings;
    std::vector<std::wstring> SetKeys;  // the sets of the package, in row order
    std::vector<SetRun> Runs;
    bool Unreadable = false;
    std::wstring UnreadableReason;

    void Add(Level level, std::wstring table, std::wstring row, std::wstring set, std::wstring reason);
    std::size_t Count(Level level) const;
    int Status() const;
};

// "ANSI", "UTF-8 with mark", "UTF-16 LE", ... for a TextEncoding.
std::wstring EncodingName(TextEncoding encoding);

// The key a rule is named by in findings: its set and its Order.
std::wstring RuleKey(const std::wstring& set, std::int32_t order);

}  // namespace linemender::check
