#include "CommandLine.h"

#include <sstream>
#include <utility>

#include <CLI/CLI.hpp>

#include "ArgumentHints.h"
#include "Check.h"
#include "PackageCheck.h"
#include "ReportOutput.h"
#include "session/TextHelpers.h"

namespace linemender::check {
namespace {

constexpr char kDescription[] =
    "linemend: the author's tool of Linemender. `check` shows what a package's rules will do before "
    "anyone installs it; it opens the package read-only and writes nothing.";

// NAME=VALUE split at the first '='; false when there is no '=' or no name.
bool SplitAssignment(const std::string& text, std::pair<std::wstring, std::wstring>& out) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    out = {FromUtf8(text.substr(0, equals)), FromUtf8(text.substr(equals + 1))};
    return true;
}

bool SplitAll(const std::vector<std::string>& texts, std::vector<std::pair<std::wstring, std::wstring>>& out,
              const char* option, std::string& error) {
    for (const std::string& text : texts) {
        std::pair<std::wstring, std::wstring> pair;
        if (!SplitAssignment(text, pair)) {
            error = std::string(option) + " takes NAME=VALUE, not \"" + text + "\"";
            return false;
        }
        out.push_back(std::move(pair));
    }
    return true;
}

// Each status, as the check's --help lists them.
constexpr char kStatuses[] =
    "Exit status:\n"
    "  0  clean: no error, no warning\n"
    "  1  warnings, no error\n"
    "  2  errors\n"
    "  3  the package or a --dir folder cannot be read (missing, a folder, a file that is no Windows Installer\n"
    "     package): nothing was checked\n"
    "  4  a command line the tool does not take (an argument in the wrong place among them): nothing was checked\n"
    "  5  a --dir key the package does not know: nothing was run\n"
    "Secrets: the values of the properties MsiHiddenProperties lists (the package's, or one given by --prop)\n"
    "and of those named by --hidden are printed as ******** in the text, the diffs and the JSON.";

ToolResult UsageError(const std::string& message) {
    ToolResult result;
    result.Err = "linemend: " + message + " (linemend check --help tells more)\n";
    result.Status = ExitStatus::Usage;
    return result;
}

}  // namespace

ToolResult RunLinemend(const std::vector<std::string>& arguments) {
    CLI::App app(kDescription, "linemend");
    app.require_subcommand(1);
    CLI::App* check = app.add_subcommand("check", "check a package's tables, and preview its rules on sample folders");
    std::string package;
    std::vector<std::string> folders;
    std::vector<std::string> properties;
    bool install = false;
    bool uninstall = false;
    bool diff = false;
    bool json = false;
    bool fromPackage = false;
    check->add_option("PACKAGE", package, "the .msi file")->required();
    check->add_option("--dir", folders, "KEY=FOLDER: a sample folder for the directory key KEY (repeatable)")
        ->expected(1)
        ->take_all();
    check->add_option("--prop", properties, "NAME=VALUE: a property, after the package's Property table (repeatable)")
        ->expected(1)
        ->take_all();
    CLI::Option* installFlag =
        check->add_flag("--install", install, "preview the sets applied on install (the default)");
    CLI::Option* uninstallFlag = check->add_flag("--uninstall", uninstall, "preview the sets applied on uninstall");
    installFlag->excludes(uninstallFlag);
    check->add_flag("--from-package", fromPackage,
                    "run the sets over the files the package installs, as an administrative installation lays "
                    "them out (in a temporary folder, removed after); a --dir folder wins for its key");
    check->add_flag("--diff", diff, "show each changed file as a unified diff");
    check->add_flag("--json", json, "print one JSON document instead of text");
    std::vector<std::string> hidden;
    check->add_option("--hidden", hidden, "NAME: a property whose value is a secret, never printed (repeatable)")
        ->expected(1)
        ->take_all();
    check->footer(kStatuses);

    ToolResult result;
    const std::vector<std::string> given(arguments.empty() ? arguments.end() : arguments.begin() + 1, arguments.end());
    if (const std::string misplaced = MisplacedArgument(given); !misplaced.empty()) return UsageError(misplaced);
    std::vector<std::string> reversed(given.rbegin(), given.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        if (app.exit(error, out, err) != 0) return UsageError(error.what());
        result.Out = out.str();
        return result;
    }

    CheckRequest request;
    request.Package = FromUtf8(package);
    request.Uninstall = uninstall;
    request.Diff = diff;
    std::string error;
    if (!SplitAll(folders, request.Folders, "--dir", error) ||
        !SplitAll(properties, request.Properties, "--prop", error)) {
        result.Err = "linemend check: " + error + "\n";
        result.Status = ExitStatus::Usage;
        return result;
    }
    for (const std::string& name : hidden) request.Hidden.push_back(FromUtf8(name));
    const Report report = fromPackage ? RunCheckFromPackage(request) : RunCheck(request);
    result.Status = report.Status();
    // Nothing was checked: one line says why; a pipeline that reads JSON still gets its document.
    if (report.Unreadable) result.Err = ToUtf8(L"linemend check: " + report.UnreadableReason + L"\n");
    if (json || !report.Unreadable) result.Out = json ? JsonReport(report) : TextReport(report);
    return result;
}

}  // namespace linemender::check
