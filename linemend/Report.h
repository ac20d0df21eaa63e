// What `linemend check` found: findings on the package's tables, and, for a run on sample
// folders, what each selected set did to each file. Both outputs (text and JSON) print this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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
constexpr int Unreadable = 3;        // the package or a folder could not be read
constexpr int Usage = 4;             // the command line is not one the tool takes
constexpr int UnknownFolderKey = 5;  // a --dir key the package does not know: nothing was run
}  // namespace ExitStatus

// A second pass of the rules over a file they changed, as a repair or reinstall makes it.
struct RepairChange {
    std::wstring Before;          // the lines the rule changes again, as the first pass left them
    std::wstring After;           // those lines after the second pass
    std::size_t BeforeLines = 0;  // how many lines each side holds: 0 for a pure addition or removal
    std::size_t AfterLines = 0;
};

struct Finding {
    Level Severity = Level::Error;
    std::wstring Table;   // the package table the finding is about; empty for the package itself
    std::wstring Row;     // the row's key: a set's Key, a rule's name (UniqueRuleNames), an action's name
    std::wstring Set;     // the set whose group it is printed in; empty: the package's group
    std::wstring Reason;  // one line
    std::wstring File;    // the sample file, for findings of the run
    bool HasChange = false;
    RepairChange Change;
};

// What would become of a file: what the configuration's own examine decided.
using linemender::FileOutcome;

struct RuleMatches {
    std::wstring Rule;     // the rule's name (UniqueRuleNames)
    bool Content = false;  // a content rule: Count is 1 when it wrote text, else 0
    std::size_t Count = 0;
};

struct FileResult {
    std::wstring Path;
    FileOutcome Outcome = FileOutcome::Unchanged;
    TextEncoding Encoding = TextEncoding::NotSet;
    std::int32_t ErrorNumber = 0;
    std::wstring ErrorText;  // what the installer would show for ErrorNumber
    std::vector<RuleMatches> Matches;
    std::string Diff;   // unified diff in UTF-8, only with --diff
    std::string Bytes;  // a changed or created file's whole content, as the action writes it
};

struct SetRun {
    std::wstring Key;
    bool Selected = false;  // the chosen mode applies the set
    bool Ran = false;
    std::wstring NotRunReason;     // why a selected set was not run
    bool Refused = false;          // ran, and the configuration would refuse it (its finding says why)
    std::int32_t ErrorNumber = 0;  // of a refused set, with the text the installer would show
    std::wstring ErrorText;
    std::wstring Folder;  // the sample folder it ran on
    std::vector<FileResult> Files;
};

struct Report {
    std::wstring Package;  // full path as opened
    bool Uninstall = false;
    bool RunRequested = false;  // at least one --dir was given
    std::vector<Finding> Findings;
    std::vector<std::wstring> SetKeys;  // the sets of the package, in row order
    std::vector<SetRun> Runs;
    bool Unreadable = false;
    std::wstring UnreadableReason;
    bool UnknownFolderKey = false;

    void Add(Level level, std::wstring table, std::wstring row, std::wstring set, std::wstring reason);
    std::size_t Count(Level level) const;
    int Status() const;
};

// "ANSI", "UTF-8 with mark", "UTF-16 LE", ... for a TextEncoding.
std::wstring EncodingName(TextEncoding encoding);

// A rule as its row places it: its set and its Order.
struct RuleId {
    std::wstring Set;
    std::int32_t Order = 0;
};

// The names rules go by in findings, in the per-file rule lists and in JSON, one for each rule
// given, for rules in the order the installer returns their rows (which is the order rules of
// equal Order apply in): "Set/Order" where no other rule of the set has that Order, else
// "Set/Order#n" for the nth of the set's rules of that Order, from 1.
std::vector<std::wstring> UniqueRuleNames(const std::vector<RuleId>& rules);

// UniqueRuleNames of the rules a TxtManager collected (its Rules, in collection order), by rule.
class RuleNames {
public:
    explicit RuleNames(const std::vector<std::unique_ptr<UpdateRule>>& rules);

    // The rule's name; "Set/Order" for a rule that was not among them.
    std::wstring Of(const UpdateRule& rule) const;

private:
    std::unordered_map<const UpdateRule*, std::wstring> names_;
};

}  // namespace linemender::check
