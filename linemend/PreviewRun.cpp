#include "PreviewRun.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ChangedLines.h"
#include "TableNames.h"
#include "UnifiedDiff.h"
#include "driver/Examine.h"
#include "platform/PathSet.h"
#include "session/ErrorReport.h"
#include "session/TextHelpers.h"
#include "text/TextFileCodec.h"

namespace linemender::check {
namespace {

struct RuleTally {
    std::wstring Set;
    std::wstring Rule;
    bool Content = false;
    bool Ran = false;
    bool Failed = false;  // failed on some file: its error says more than a count would
    std::size_t Matches = 0;
    bool OthersChanged = false;  // another rule of its set changed a file it ran on
};

class Tallies {
public:
    explicit Tallies(const TxtManager& manager) : names_(manager.Rules) {}

    std::wstring NameOf(const UpdateRule& rule) const { return names_.Of(rule); }

    RuleTally& Of(const UpdateRule& rule) {
        const std::wstring key = NameOf(rule);
        for (RuleTally& tally : tallies_) {
            if (tally.Rule == key) return tally;
        }
        tallies_.push_back({rule.Set, key, IsContentRule(rule), false, false, 0, false});
        return tallies_.back();
    }
    const std::vector<RuleTally>& All() const { return tallies_; }

private:
    RuleNames names_;
    std::vector<RuleTally> tallies_;  // in the order the rules first ran
};

// What one preview shares across its sets: the tallies of the rules, and the texts the sets gave
// files, which a later set finds them holding.
struct PreviewState {
    explicit PreviewState(const TxtManager& manager) : Rules(manager) {}

    Tallies Rules;
    TextsInMemory Texts;
};

bool SelectedBy(const UpdateSet& set, bool uninstall) {
    return (set.Options & (uninstall ? SetOption::ApplyOnUninstall : SetOption::ApplyOnInstall)) != 0;
}

// The message the installer would show for the error: the Error table's template filled with its
// arguments, or its ready message.
std::wstring InstallerText(MSIHANDLE session, const Exception& error) {
    if (error.Number == 0) return error.Message;
    return FormatErrorText(session, error.Number, error.Arguments)
        .value_or(L"(the package has no Error row " + SignedDecimal(error.Number) + L")");
}

std::wstring FailureReason(const std::wstring& subject, std::int32_t number, const std::wstring& text) {
    if (number == 0) return subject + L" would fail: " + text;
    return subject + L" would fail with error " + SignedDecimal(number) + L": " + text;
}

bool OtherRuleChanged(const ExaminedFile& examined, const UpdateRule& rule) {
    return std::any_of(examined.Rules.begin(), examined.Rules.end(),
                       [&](const RuleEffect& other) { return other.Rule != &rule && other.Result.Changed; });
}

// A rule that finds nothing where another rule of its set changed the file is most often one
// half of a pair that keeps an edit single (remove a line, then append it): on a file that never
// held the line it has nothing to do, and that is no fault.
void ReportMatchedNowhere(const RuleTally& tally, Report& report) {
    if (tally.OthersChanged) {
        report.Add(Level::Note, kRuleTableName, tally.Rule, tally.Set,
                   L"the rule matched nowhere in this run, where other rules of its set changed the files");
        return;
    }
    report.Add(Level::Warning, kRuleTableName, tally.Rule, tally.Set, L"the rule matched nowhere in this run");
}

std::string DiffOf(const TargetFile& file, const ExaminedFile& examined) {
    const std::wstring encoding = EncodingName(file.Encoding);
    if (!examined.Existed) {
        return UnifiedDiff(file.Path, {examined.TextBefore, L"missing"}, {examined.Text, encoding + L", created"});
    }
    return UnifiedDiff(file.Path, {examined.TextBefore, encoding}, {examined.Text, encoding + L", after the rules"});
}

class FilePreview {
public:
    FilePreview(UpdateSet& set, MSIHANDLE session, const PreviewOptions& options, Report& report, PreviewState& state)
        : set_(set), session_(session), options_(options), report_(report), state_(state) {}

    FileResult Run(TargetFile& file);

private:
    void Count(const ExaminedFile& examined);
    FileResult& Fail(const ExaminedFile& examined);
    void CheckRepair(const TargetFile& file, const std::wstring& text);

    UpdateSet& set_;
    MSIHANDLE session_;
    const PreviewOptions& options_;
    Report& report_;
    PreviewState& state_;
    FileResult result_;
};

// The matches of each rule examine applied, as it ran them; a content rule counts once where it
// changed the text.
void FilePreview::Count(const ExaminedFile& examined) {
    for (const RuleEffect& effect : examined.Rules) {
        const UpdateRule& rule = *effect.Rule;
        const bool content = IsContentRule(rule);
        const std::size_t count = content ? (effect.Result.Changed ? 1 : 0) : effect.Result.Matches;
        RuleTally& tally = state_.Rules.Of(rule);
        tally.Ran = true;
        tally.Matches += count;
        tally.OthersChanged = tally.OthersChanged || OtherRuleChanged(examined, rule);
        result_.Matches.push_back({state_.Rules.NameOf(rule), content, count});
    }
    if (examined.FailedRule != nullptr) state_.Rules.Of(*examined.FailedRule).Failed = true;
}

// A failed rule is the rule's finding; any other failure is the set's.
FileResult& FilePreview::Fail(const ExaminedFile& examined) {
    result_.Outcome = FileOutcome::Failed;
    result_.ErrorNumber = examined.ErrorNumber();
    if (examined.Failure) result_.ErrorText = InstallerText(session_, *examined.Failure);
    const UpdateRule* rule = examined.FailedRule;
    report_.Add(Level::Error, rule != nullptr ? kRuleTableName : kSetTableName,
                rule != nullptr ? state_.Rules.NameOf(*rule) : set_.Key, set_.Key,
                FailureReason(result_.Path, result_.ErrorNumber, result_.ErrorText));
    report_.Findings.back().File = result_.Path;
    return result_;
}

// A repair or reinstall finds the file as the first pass left it, and it exists by then. Only a
// second pass that ends with other text edits the file again: rules that undo each other (remove
// a line, then append it) leave it as it was, and the driver writes nothing then.
void FilePreview::CheckRepair(const TargetFile& file, const std::wstring& text) {
    TargetFile again = file;
    std::wstring current = text;
    std::vector<std::pair<std::wstring, RepairChange>> changes;
    for (const UpdateRule* rule : RulesInOrder(set_)) {
        const std::wstring before = current;
        const std::wstring key = state_.Rules.NameOf(*rule);
        if (!ApplyRuleWithinMemory(*rule, true, again, current).Applied) {
            report_.Add(Level::Warning, kRuleTableName, key, set_.Key,
                        L"a repair or reinstall would fail on " + file.Path + L" with error " +
                            SignedDecimal(ErrorNumber::RuleFailed));
            report_.Findings.back().File = file.Path;
            return;
        }
        if (current != before) changes.emplace_back(key, ChangedLines(before, current));
    }
    if (current == text) return;
    for (const auto& [key, change] : changes) {
        report_.Add(Level::Warning, kRuleTableName, key, set_.Key,
                    L"a repair or reinstall would edit " + file.Path + L" again: " + DescribeChange(change));
        Finding& finding = report_.Findings.back();
        finding.File = file.Path;
        finding.HasChange = true;
        finding.Change = change;
    }
}

FileResult FilePreview::Run(TargetFile& file) {
    result_.Path = file.Path;
    ExaminedFile examined;
    ExamineFile(set_, file, {true, &state_.Texts}, examined);
    result_.Encoding = file.Encoding;
    Count(examined);
    if (examined.Outcome == FileOutcome::Failed) return Fail(examined);
    result_.Outcome = examined.Outcome;
    if (examined.Outcome == FileOutcome::Unchanged) return result_;
    // A later set of the installation finds the file as this one left it.
    if (examined.Existed) state_.Texts.Remember(examined.Target.FinalPath, file, examined.Text);
    result_.Bytes = PreparedBytes(examined.Prepared);
    if (options_.Diff) result_.Diff = DiffOf(file, examined);
    CheckRepair(file, examined.Text);
    return result_;
}

// The configuration would not run the set: its folder is refused, or finding its files failed.
void ReportRefusedSet(const UpdateSet& set, const ExaminedSet& examined, MSIHANDLE session, SetRun& run,
                      Report& report) {
    run.Refused = true;
    if (examined.Failure) {
        run.ErrorNumber = examined.Failure->Number;
        run.ErrorText = InstallerText(session, *examined.Failure);
    }
    std::wstring reason = L"the set would not run: ";
    if (examined.FolderUnreachable) {
        reason += L"its folder " + set.Directory +
                  L" is reached only through a link that is not trusted or a name "
                  L"that is no folder";
        reason += L", error " + SignedDecimal(run.ErrorNumber) + L": " + run.ErrorText;
    } else if (examined.FolderRefused) {
        reason += set.Directory.empty() ? std::wstring(L"its folder is empty")
                                        : L"its folder " + set.Directory + L" is not a full path";
        reason += L", error " + SignedDecimal(run.ErrorNumber) + L": " + run.ErrorText;
    } else {
        reason += L"finding its files failed" + (run.ErrorText.empty() ? std::wstring() : L": " + run.ErrorText);
    }
    report.Add(Level::Error, kSetTableName, set.Key, set.Key, std::move(reason));
}

SetRun PreviewSet(UpdateSet& set, MSIHANDLE session, const PreviewOptions& options, Report& report,
                  PreviewState& state) {
    SetRun run;
    run.Key = set.Key;
    run.Selected = SelectedBy(set, options.Uninstall);
    if (!run.Selected) return run;
    const auto written = options.SetDirectories.find(set.Key);
    const std::wstring directory = written == options.SetDirectories.end() ? std::wstring() : written->second;
    if (!options.Folders.contains(directory)) {
        run.NotRunReason = L"no sample folder: give --dir " + (directory.empty() ? L"KEY" : directory) + L"=FOLDER";
        return run;
    }
    if (options.Guessed.contains(set.Key)) {
        run.NotRunReason = L"its rules need values known only during an installation (see the notes)";
        return run;
    }
    run.Ran = true;
    run.Folder = set.Directory;
    // Nothing is written, so the run made no backups its searches must leave out.
    const ExaminedSet examined = ExamineSet(set, PathSet());
    if (!examined.Ready) {
        ReportRefusedSet(set, examined, session, run, report);
        return run;
    }
    // Rules of a set that finds no file matched nowhere; otherwise a rule ran where it was applied.
    for (const UpdateRule* rule : set.Rules) state.Rules.Of(*rule).Ran = set.Files.empty();
    for (TargetFile& file : set.Files) {
        FilePreview preview(set, session, options, report, state);
        run.Files.push_back(preview.Run(file));
    }
    return run;
}

}  // namespace

void RunPreview(TxtManager& manager, MSIHANDLE session, const PreviewOptions& options, Report& report) {
    PreviewState state(manager);
    for (UpdateSet& set : manager.Sets) report.Runs.push_back(PreviewSet(set, session, options, report, state));
    for (const RuleTally& tally : state.Rules.All()) {
        if (!tally.Ran || tally.Failed || tally.Content || tally.Matches != 0) continue;
        ReportMatchedNowhere(tally, report);
    }
}

}  // namespace linemender::check
