// `linemend check` on arbitrary packages: the kit's package with any rows of both update tables,
// properties, action types, components and missing tables, checked through the tool's command
// line (RunLinemend) with and without sample folders, in JSON and as text.
//
// Properties: the run ends with a status the tool defines for a valid command line (0, 1, 2, 3
// or 5, never 4), the same for JSON and text; the JSON document parses, its status is the exit
// status and its counts are the numbers of its findings of each level; the exit status is what
// the counts say (errors present exactly when the status is one for errors, 2, 3 or 5; 1 exactly
// for warnings without errors; 0 for neither); the text's closing line gives the same counts, but
// for an input the tool cannot read (status 3), which it says in one line on standard error alone.
//
// The input is lines of tab-separated fields (an empty or missing field is null):
//   set Key Component FileName ExcludedFileName Directory Options     a QZ_LinemendSet row (the
//                                                                    first one replaces the kit's)
//   rule LinemendSet FindPattern ReplacePattern Options Order FileEncoding   a QZ_Linemend row (the
//                                                                    first one replaces the kit's)
//   property NAME VALUE    a Property table row       prop NAME VALUE   --prop NAME=VALUE
//   action NAME TYPE       a CustomAction row's type  component NAME    one more component
//   drop WHAT              sets, rules or errors: the package lacks that table (or every Error row)
//   dir KEY NAME           --dir KEY=C:\sample\NAME   file NAME BYTES   C:\sample\NAME
//   uninstall              --uninstall                diff              --diff
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CommandLine.h"
#include "KitPackage.h"
#include "Report.h"
#include "session/TextHelpers.h"
#include "support/FuzzSupport.h"

namespace {

using namespace linemender;
using standin::FieldValue;

constexpr wchar_t kPackagePath[] = L"C:\\pkg\\app.msi";
constexpr std::size_t kColumns = 6;

// A text the installer stores and a command line carries: no U+0000.
std::wstring Stored(std::wstring text) {
    std::erase(text, L'\0');
    return text;
}

// A --dir key or --prop name the command line reads back as given: no '=', not empty.
std::wstring Name(const fuzz::Lines::Line& line) {
    std::wstring name = Stored(line.Text(0));
    std::erase(name, L'=');
    return name.empty() ? std::wstring(L"X") : name;
}

testing::Values Row(const fuzz::Lines::Line& line, bool set) {
    testing::Values row;
    for (std::size_t c = 0; c < kColumns; ++c) {
        FieldValue value = line.Field(c, set ? c == 5 : c >= 3);
        if (std::wstring* text = std::get_if<std::wstring>(&value)) *text = Stored(*text);
        row.push_back(value);
    }
    return row;
}

struct Invocation {
    testing::KitPackage package;
    std::vector<std::string> arguments;  // after "check PACKAGE"
};

void ReadTableLine(const fuzz::Lines::Line& line, Invocation& run, bool& ownSets, bool& ownRules) {
    const bool set = line.kind == "set";
    bool& own = set ? ownSets : ownRules;
    std::vector<testing::Values>& rows = set ? run.package.sets : run.package.rules;
    if (!own) rows.clear();
    own = true;
    rows.push_back(Row(line, set));
}

void ReadOtherLine(const fuzz::Lines::Line& line, Invocation& run) {
    const fuzz::Scratch& scratch = fuzz::Scratch::Instance();
    if (line.kind == "property") {
        run.package.SetProperty(Name(line), Stored(line.Text(1)));
    } else if (line.kind == "prop") {
        run.arguments.insert(run.arguments.end(), {"--prop", ToUtf8(Name(line) + L"=" + Stored(line.Text(1)))});
    } else if (line.kind == "action") {
        run.package.SetActionType(Stored(line.Text(0)), line.Number(1).value_or(0));
    } else if (line.kind == "component") {
        run.package.components.push_back(Name(line));
    } else if (line.kind == "drop") {
        if (line.Bytes(0) == "sets") run.package.hasSetTable = false;
        if (line.Bytes(0) == "rules") run.package.hasRuleTable = false;
        if (line.Bytes(0) == "errors") run.package.errors.clear();
    } else if (line.kind == "dir") {
        const std::wstring folder = L"C:\\sample\\" + Stored(line.Text(1));
        run.arguments.insert(run.arguments.end(), {"--dir", ToUtf8(Name(line) + L"=" + folder)});
    } else if (line.kind == "file") {
        scratch.TryWrite(L"C:\\sample\\" + Stored(line.Text(0)), line.Bytes(1));
    } else if (line.kind == "uninstall") {
        run.arguments.push_back("--uninstall");
    } else if (line.kind == "diff") {
        run.arguments.push_back("--diff");
    }
}

Invocation Read(const fuzz::Lines& lines) {
    Invocation run;
    bool ownSets = false;
    bool ownRules = false;
    for (const fuzz::Lines::Line& line : lines.All()) {
        if (line.kind == "set" || line.kind == "rule") {
            ReadTableLine(line, run, ownSets, ownRules);
        } else {
            ReadOtherLine(line, run);
        }
    }
    return run;
}

check::ToolResult Linemend(const Invocation& run, bool json) {
    std::vector<std::string> arguments{"linemend", "check", ToUtf8(kPackagePath)};
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    if (json) arguments.push_back("--json");
    return check::RunLinemend(arguments);
}

std::string Plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

struct Counts {
    std::size_t errors = 0;
    std::size_t warnings = 0;
    std::size_t notes = 0;
};

Counts CountFindings(const nlohmann::json& document) {
    Counts counts;
    for (const nlohmann::json& finding : document.at("findings")) {
        const std::string level = finding.at("level").get<std::string>();
        if (level == "error") ++counts.errors;
        if (level == "warning") ++counts.warnings;
        if (level == "note") ++counts.notes;
    }
    return counts;
}

// The status the counts call for, as far as they decide it: 3 and 5 come with an error of their own.
bool StatusAgrees(int status, const Counts& counts) {
    namespace Exit = check::ExitStatus;
    if (counts.errors != 0)
        return status == Exit::Errors || status == Exit::Unreadable || status == Exit::UnknownFolderKey;
    if (counts.warnings != 0) return status == Exit::Warnings;
    return status == Exit::Clean;
}

void ExpectAgreement(const check::ToolResult& json, const check::ToolResult& text, const std::string& shown) {
    fuzz::Expect(json.Status != check::ExitStatus::Usage, "a valid command line is never a usage error");
    const nlohmann::json document = nlohmann::json::parse(json.Out, nullptr, false);
    if (document.is_discarded() || !document.contains("findings") || !document.contains("counts")) {
        fuzz::Finding("the JSON report parses, with its findings and counts", json.Out + shown);
    }
    const Counts counts = CountFindings(document);
    const nlohmann::json& given = document.at("counts");
    if (document.at("status").get<int>() != json.Status || given.at("errors").get<std::size_t>() != counts.errors ||
        given.at("warnings").get<std::size_t>() != counts.warnings ||
        given.at("notes").get<std::size_t>() != counts.notes) {
        fuzz::Finding("the JSON's status is the exit status and its counts count its findings",
                      "exit " + std::to_string(json.Status) + "\n" + json.Out + shown);
    }
    if (!StatusAgrees(json.Status, counts)) {
        fuzz::Finding("the exit status is what the findings call for",
                      "exit " + std::to_string(json.Status) + "\n" + json.Out + shown);
    }
    const std::string closing = Plural(counts.errors, "error", "errors") + ", " +
                                Plural(counts.warnings, "warning", "warnings") + ", " +
                                Plural(counts.notes, "note", "notes") + "\n";
    // An input it cannot read the text form says in one line on standard error, and nothing else.
    const bool unreadable = json.Status == check::ExitStatus::Unreadable;
    const bool oneLine =
        text.Out.empty() && text.Err.starts_with("linemend check: ") && text.Err.find('\n') == text.Err.size() - 1;
    const bool endsSo = unreadable ? oneLine : text.Out.ends_with("\n" + closing);
    if (text.Status != json.Status || !endsSo) {
        fuzz::Finding("the text report ends with the same counts and the same status",
                      "text exit " + std::to_string(text.Status) + ", JSON exit " + std::to_string(json.Status) + "\n" +
                          text.Out + text.Err + "expected closing " + closing + shown);
    }
}

std::string Described(const Invocation& run) {
    std::string shown = "arguments:";
    for (const std::string& argument : run.arguments) shown += " " + fuzz::Shown(std::string_view(argument));
    return shown + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Scratch& scratch = fuzz::Scratch::Instance();
    scratch.Reset();
    scratch.Write(L"C:\\sample\\app.ini", "port=80\r\n");
    scratch.Write(kPackagePath, "");
    const Invocation run = Read(fuzz::Lines(data, size));
    run.package.Save(standin::CreateSession(), kPackagePath);

    const check::ToolResult json = Linemend(run, true);
    const check::ToolResult text = Linemend(run, false);
    ExpectAgreement(json, text, Described(run));
    return 0;
}
