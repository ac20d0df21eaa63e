#include "ReportOutput.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/TextHelpers.h"

namespace linemender::check {
namespace {

using Json = nlohmann::ordered_json;

const wchar_t* LevelName(Level level) {
    switch (level) {
        case Level::Error:
            return L"error";
        case Level::Warning:
            return L"warning";
        case Level::Note:
        default:
            return L"note";
    }
}

const wchar_t* OutcomeName(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::Changed:
            return L"changed";
        case FileOutcome::Created:
            return L"created";
        case FileOutcome::Failed:
            return L"failed";
        case FileOutcome::Unchanged:
        default:
            return L"unchanged";
    }
}

const wchar_t* ModeName(const Report& report) {
    return report.Uninstall ? L"uninstall" : L"install";
}

std::wstring Counted(std::size_t count, const wchar_t* one, const wchar_t* many) {
    return UnsignedDecimal(static_cast<std::uint32_t>(count)) + L" " + (count == 1 ? one : many);
}

std::wstring FindingLine(const Finding& finding) {
    std::wstring line = L"  " + std::wstring(LevelName(finding.Severity)) + L": ";
    if (!finding.Table.empty()) {
        line += finding.Table;
        if (!finding.Row.empty()) line += L" " + finding.Row;
        line += L": ";
    }
    return line + finding.Reason + L"\n";
}

std::wstring RulesText(const FileResult& file) {
    std::wstring text;
    for (const RuleMatches& rule : file.Matches) {
        text += text.empty() ? L"; " : L", ";
        text += rule.Rule + L" " +
                (rule.Content ? std::wstring(rule.Count != 0 ? L"applied" : L"not applied")
                              : Counted(rule.Count, L"match", L"matches"));
    }
    return text;
}

std::wstring FileLine(const FileResult& file) {
    std::wstring line = L"  file " + file.Path + L": " + OutcomeName(file.Outcome);
    if (file.Outcome == FileOutcome::Failed) return line + L" with error " + SignedDecimal(file.ErrorNumber) + L"\n";
    return line + L" (" + EncodingName(file.Encoding) + L")" + RulesText(file) + L"\n";
}

// What happened to the set in the run, for people.
std::string RunText(const Report& report, const SetRun& run) {
    std::wstring text;
    if (!run.Selected) {
        text = std::wstring(L"  not applied on ") + ModeName(report) + L": its Options lack " +
               (report.Uninstall ? L"ApplyOnUninstall" : L"ApplyOnInstall") + L"\n";
    } else if (!run.Ran) {
        text = L"  not run: " + run.NotRunReason + L"\n";
    } else if (run.Files.empty() && !run.Refused) {
        text = L"  no file in " + run.Folder + L" matches its FileName\n";
    }
    std::string out = ToUtf8(text);
    for (const FileResult& file : run.Files) {
        out += ToUtf8(FileLine(file));
        out += file.Diff;
    }
    return out;
}

// The groups in order: the package's own, every set of the table, then sets named only by rules.
std::vector<std::wstring> GroupOrder(const Report& report) {
    std::vector<std::wstring> groups{L""};
    for (const std::wstring& key : report.SetKeys) {
        if (std::find(groups.begin(), groups.end(), key) == groups.end()) groups.push_back(key);
    }
    for (const Finding& finding : report.Findings) {
        if (std::find(groups.begin(), groups.end(), finding.Set) == groups.end()) groups.push_back(finding.Set);
    }
    return groups;
}

Json FindingJson(const Finding& finding) {
    Json item = {{"level", ToUtf8(LevelName(finding.Severity))},
                 {"table", ToUtf8(finding.Table)},
                 {"row", ToUtf8(finding.Row)},
                 {"set", ToUtf8(finding.Set)},
                 {"reason", ToUtf8(finding.Reason)}};
    if (!finding.File.empty()) item["file"] = ToUtf8(finding.File);
    if (finding.HasChange) {
        item["change"] = {{"before", ToUtf8(finding.Change.Before)}, {"after", ToUtf8(finding.Change.After)}};
    }
    return item;
}

Json FileJson(const FileResult& file) {
    Json item = {{"path", ToUtf8(file.Path)},
                 {"result", ToUtf8(OutcomeName(file.Outcome))},
                 {"encoding", ToUtf8(EncodingName(file.Encoding))}};
    if (file.Outcome == FileOutcome::Failed) {
        item["error"] = {{"number", file.ErrorNumber}, {"text", ToUtf8(file.ErrorText)}};
    }
    Json rules = Json::array();
    for (const RuleMatches& rule : file.Matches) {
        if (rule.Content) {
            rules.push_back({{"rule", ToUtf8(rule.Rule)}, {"applied", rule.Count != 0}});
        } else {
            rules.push_back({{"rule", ToUtf8(rule.Rule)}, {"matches", rule.Count}});
        }
    }
    item["rules"] = std::move(rules);
    if (!file.Diff.empty()) item["diff"] = file.Diff;
    return item;
}

Json RunJson(const SetRun& run) {
    Json item = {{"key", ToUtf8(run.Key)}, {"selected", run.Selected}, {"ran", run.Ran}};
    if (!run.NotRunReason.empty()) item["reason"] = ToUtf8(run.NotRunReason);
    if (run.Ran) item["folder"] = ToUtf8(run.Folder);
    if (run.Refused) item["error"] = {{"number", run.ErrorNumber}, {"text", ToUtf8(run.ErrorText)}};
    Json files = Json::array();
    for (const FileResult& file : run.Files) files.push_back(FileJson(file));
    item["files"] = std::move(files);
    return item;
}

}  // namespace

std::string TextReport(const Report& report) {
    std::string out = ToUtf8(L"linemend check: " + report.Package + L" (" + ModeName(report) + L")\n");
    for (const std::wstring& group : GroupOrder(report)) {
        std::string body;
        for (const Finding& finding : report.Findings) {
            if (finding.Set == group) body += ToUtf8(FindingLine(finding));
        }
        const auto run = std::find_if(report.Runs.begin(), report.Runs.end(), [&](const SetRun& candidate) {
            return !group.empty() && candidate.Key == group;
        });
        if (run != report.Runs.end()) body += RunText(report, *run);
        if (body.empty()) continue;
        out.append(ToUtf8(L"\n" + (group.empty() ? std::wstring(L"package") : L"set " + group) + L"\n"));
        out.append(body);
    }
    out.append(ToUtf8(L"\n" + Counted(report.Count(Level::Error), L"error", L"errors") + L", " +
                      Counted(report.Count(Level::Warning), L"warning", L"warnings") + L", " +
                      Counted(report.Count(Level::Note), L"note", L"notes") + L"\n"));
    return out;
}

std::string JsonReport(const Report& report) {
    Json document = {{"package", ToUtf8(report.Package)},
                     {"mode", ToUtf8(ModeName(report))},
                     {"status", report.Status()},
                     {"counts",
                      {{"errors", report.Count(Level::Error)},
                       {"warnings", report.Count(Level::Warning)},
                       {"notes", report.Count(Level::Note)}}}};
    Json findings = Json::array();
    for (const Finding& finding : report.Findings) findings.push_back(FindingJson(finding));
    document["findings"] = std::move(findings);
    Json sets = Json::array();
    for (const SetRun& run : report.Runs) sets.push_back(RunJson(run));
    document["sets"] = std::move(sets);
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace linemender::check
