#include "PreviewRun.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "TableNames.h"
#include "UnifiedDiff.h"
#include "files/Discovery.h"
#include "text/FindReplace.h"
#include "platform/PathOps.h"
#include "text/TextFileCodec.h"
#include "session/ErrorReport.h"
#include "session/TextHelpers.h"

namespace linemender::check {
namespace {

// A line shown in a finding is cut to this many characters.
constexpr std::size_t kShownLineLength = 160;

struct RuleTally {
    std::wstring Set;
    std::wstring Rule;
    bool Content = false;
    bool Ran = false;
    bool Failed = false;  // failed on some file: its error says more than a count would
    std::size_t Matches = 0;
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
        tallies_.push_back({rule.Set, key, IsContentRule(rule), false, false, 0});
        return tallies_.back();
    }
    const std::vector<RuleTally>& All() const { return tallies_; }

private:
    RuleNames names_;
    std::vector<RuleTally> tallies_;  // in the order the rules first ran
};

bool SelectedBy(const UpdateSet& set, bool uninstall) {
    return (set.Options & (uninstall ? SetOption::ApplyOnUninstall : SetOption::ApplyOnInstall)) != 0;
}

// The message the installer would show: the Error table's template with the path as [2].
std::wstring InstallerErrorText(MSIHANDLE session, std::int32_t number, const std::wstring& path) {
    const std::wstring messageTemplate = LookupErrorTemplate(session, number);
    if (messageTemplate.empty()) return L"(the package has no Error row " + SignedDecimal(number) + L")";
    return FormatTemplate(session, messageTemplate, {path});
}

std::wstring Shown(std::wstring line) {
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.size() > kShownLineLength) line = line.substr(0, kShownLineLength) + L"...";
    return line;
}

// The line holding the first unit where the texts differ, in each text.
RepairChange FirstChangedLine(const std::wstring& before, const std::wstring& after) {
    const auto differ = std::mismatch(before.begin(), before.end(), after.begin(), after.end());
    const std::size_t at = static_cast<std::size_t>(differ.first - before.begin());
    const std::size_t lineStart = at == 0 ? 0 : before.rfind(L'\n', at - 1) + 1;  // npos + 1 is 0
    const auto lineOf = [lineStart](const std::wstring& text) {
        const std::size_t end = text.find(L'\n', lineStart);
        return Shown(text.substr(lineStart, end == std::wstring::npos ? std::wstring::npos : end - lineStart));
    };
    return {lineOf(before), lineOf(after)};
}

std::wstring QuotedLine(const std::wstring& line) { return L"\"" + line + L"\""; }

class FilePreview {
public:
    FilePreview(const UpdateSet& set, MSIHANDLE session, const PreviewOptions& options, Report& report,
                Tallies& tallies)
        : set_(set), session_(session), options_(options), report_(report), tallies_(tallies) {}

    FileResult Run(TargetFile& file);

private:
    FileResult& Fail(std::int32_t number, const std::wstring& table, const std::wstring& row);
    bool ApplyFirstPass(TargetFile& file, std::wstring& text);
    void CheckRepair(const TargetFile& file, const std::wstring& text);

    const UpdateSet& set_;
    MSIHANDLE session_;
    const PreviewOptions& options_;
    Report& report_;
    Tallies& tallies_;
    FileResult result_;
};

FileResult& FilePreview::Fail(std::int32_t number, const std::wstring& table, const std::wstring& row) {
    result_.Outcome = FileOutcome::Failed;
    result_.ErrorNumber = number;
    result_.ErrorText = InstallerErrorText(session_, number, result_.Path);
    report_.Add(Level::Error, table, row, set_.Key,
                result_.Path + L" would fail with error " + SignedDecimal(number) + L": " + result_.ErrorText);
    report_.Findings.back().File = result_.Path;
    return result_;
}

// The rules in order, as the driver applies them; false once a rule fails, which fails the file.
bool FilePreview::ApplyFirstPass(TargetFile& file, std::wstring& text) {
    for (const UpdateRule* rule : RulesInOrder(set_)) {
        RuleMatches matches{tallies_.NameOf(*rule), IsContentRule(*rule), 0};
        // Only a content rule asks whether the file exists; it counts once where it changed the text.
        const RuleResult result = ApplyRule(*rule, matches.Content && FileExists(file.Path), file, text);
        matches.Count = matches.Content ? (result.Changed ? 1 : 0) : result.Matches;
        if (!result.Applied) {
            Fail(ErrorNumber::RuleFailed, kRuleTableName, matches.Rule);
            tallies_.Of(*rule).Failed = true;
            return false;
        }
        RuleTally& tally = tallies_.Of(*rule);
        tally.Ran = true;
        tally.Matches += matches.Count;
        result_.Matches.push_back(std::move(matches));
    }
    return true;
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
        const std::wstring key = tallies_.NameOf(*rule);
        if (!ApplyRule(*rule, true, again, current).Applied) {
            report_.Add(Level::Warning, kRuleTableName, key, set_.Key,
                        L"a repair or reinstall would fail on " + file.Path + L" with error " +
                            SignedDecimal(ErrorNumber::RuleFailed));
            report_.Findings.back().File = file.Path;
            return;
        }
        if (current != before) changes.emplace_back(key, FirstChangedLine(before, current));
    }
    if (current == text) return;
    for (const auto& [key, change] : changes) {
        report_.Add(Level::Warning, kRuleTableName, key, set_.Key,
                    L"a repair or reinstall would edit " + file.Path + L" again: " + QuotedLine(change.Before) +
                        L" becomes " + QuotedLine(change.After));
        Finding& finding = report_.Findings.back();
        finding.File = file.Path;
        finding.HasChange = true;
        finding.Change = change;
    }
}

FileResult FilePreview::Run(TargetFile& file) {
    result_.Path = file.Path;
    if (HasInvalidFileName(file.Path)) return Fail(ErrorNumber::InvalidFileName, kSetTableName, set_.Key);
    const bool existed = FileExists(file.Path);
    std::wstring text;
    if (existed && !ReadText(file, text)) {
        result_.Encoding = file.Encoding;
        return Fail(ErrorNumber::ReadFailed, kSetTableName, set_.Key);
    }
    const std::wstring original = text;
    const bool applied = ApplyFirstPass(file, text);
    result_.Encoding = file.Encoding;
    if (!applied) return result_;
    // An unchanged file is not touched, and a missing one is made only by a set that creates it.
    if (text == original || (!existed && !SetCreatesFile(set_))) return result_;
    std::string bytes;
    if (!EncodeText(file, text, bytes)) return Fail(ErrorNumber::WriteFailed, kSetTableName, set_.Key);
    result_.Outcome = existed ? FileOutcome::Changed : FileOutcome::Created;
    if (options_.Diff) {
        const std::wstring encoding = EncodingName(file.Encoding);
        result_.Diff = existed ? UnifiedDiff(file.Path, {original, encoding}, {text, encoding + L", after the rules"})
                               : UnifiedDiff(file.Path, {original, L"missing"}, {text, encoding + L", created"});
    }
    CheckRepair(file, text);
    return result_;
}

SetRun PreviewSet(UpdateSet& set, MSIHANDLE session, const PreviewOptions& options, Report& report,
                  Tallies& tallies) {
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
    if (set.Files.empty()) CollectTargetFiles(set);
    // Rules of a set that finds no file matched nowhere; otherwise a rule ran where it was applied.
    for (const UpdateRule* rule : set.Rules) tallies.Of(*rule).Ran = set.Files.empty();
    for (TargetFile& file : set.Files) {
        FilePreview preview(set, session, options, report, tallies);
        run.Files.push_back(preview.Run(file));
    }
    return run;
}

}  // namespace

void RunPreview(TxtManager& manager, MSIHANDLE session, const PreviewOptions& options, Report& report) {
    Tallies tallies(manager);
    for (UpdateSet& set : manager.Sets) report.Runs.push_back(PreviewSet(set, session, options, report, tallies));
    for (const RuleTally& tally : tallies.All()) {
        if (!tally.Ran || tally.Failed || tally.Content || tally.Matches != 0) continue;
        report.Add(Level::Warning, kRuleTableName, tally.Rule, tally.Set,
                   L"the rule matched nowhere in this run");
    }
}

}  // namespace linemender::check
