#include "CommandLine.h"

#include <sstream>
#include <utility>

#include <CLI/CLI.hpp>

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

    ToolResult result;
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    if (!reversed.empty()) reversed.pop_back();  // the program name
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        const int code = app.exit(error, out, err);
        result.Out = out.str();
        result.Err = err.str();
        result.Status = code == 0 ? 0 : ExitStatus::Usage;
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
    const Report report = fromPackage ? RunCheckFromPackage(request) : RunCheck(request);
    result.Out = json ? JsonReport(report) : TextReport(report);
    result.Status = report.Status();
    return result;
}

}  // namespace linemender::check
