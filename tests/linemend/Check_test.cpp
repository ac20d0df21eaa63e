// Every recipe of the cookbook, cut out of the cookbook by the script the Wine suite uses, checks
// clean against its own "before" sample: its rules are the ones authors copy.
#include "Check.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "KitPackage.h"
#include "session/TextHelpers.h"
#include "support/InstallerFixture.h"

namespace linemender::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> pieces{L""};
    for (const wchar_t c : text) {
        if (c == separator) {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}

// A field of a recipe's rule file: the cookbook writes line breaks and tabs as visible symbols.
standin::FieldValue Field(std::wstring text, bool integer) {
    if (text.empty()) return {};
    if (integer) return std::stoi(text);
    for (const auto& [symbol, unit] : {std::pair{L'\u240D', L'\r'}, {L'\u240A', L'\n'}, {L'\u2409', L'\t'}}) {
        std::replace(text.begin(), text.end(), symbol, unit);
    }
    return text;
}

// The rows of a rule file block, each in the order of names, by the names of its header line.
std::vector<Values> Rows(const std::wstring& block, const std::vector<std::wstring>& names,
                         const std::vector<std::wstring>& integers) {
    const std::vector<std::wstring> lines = Split(block, L'\n');
    const std::vector<std::wstring> header = Split(lines.at(0), L'\t');
    std::vector<Values> rows;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const std::vector<std::wstring> fields = Split(lines[i], L'\t');
        Values row;
        for (const std::wstring& name : names) {
            const std::size_t at =
                static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
            const bool integer = std::find(integers.begin(), integers.end(), name) != integers.end();
            row.push_back(at < fields.size() ? Field(fields[at], integer) : standin::FieldValue{});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

struct Recipe {
    std::wstring title;
    KitPackage package;
    std::vector<std::pair<std::string, std::string>> before;  // path in the folder, bytes
};

// Each line ends in CR LF, as the Wine suite writes the cookbook's samples.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

void TakeRuleFile(const std::wstring& block, Recipe& recipe) {
    const std::vector<std::wstring> lines = Split(block, L'\n');
    const std::wstring table = lines.size() > 2 ? Split(lines[2], L'\t')[0] : L"";
    if (table == L"QZ_LinemendSet") {
        for (Values& row :
             Rows(block, {L"Key", L"Component", L"FileName", L"ExcludedFileName", L"Directory", L"Options"},
                  {L"Options"})) {
            recipe.package.sets.push_back(std::move(row));
        }
    } else if (table == L"QZ_Linemend") {
        for (Values& row :
             Rows(block, {L"LinemendSet", L"FindPattern", L"ReplacePattern", L"Options", L"Order", L"FileEncoding"},
                  {L"Options", L"Order", L"FileEncoding"})) {
            recipe.package.rules.push_back(std::move(row));
        }
    } else if (table == L"Property") {
        for (const Values& row : Rows(block, {L"Property", L"Value"}, {})) {
            recipe.package.SetProperty(std::get<std::wstring>(row[0]), std::get<std::wstring>(row[1]));
        }
    }
}

// Fills the recipe from the cookbook's recipe of that number: its rule files and its samples
// before the installation. False when the cookbook has no such recipe.
bool CutRecipe(int number, const fs::path& out, Recipe& recipe) {
    fs::create_directories(out);
    const std::string command = "awk -v recipe=" + std::to_string(number) + " -v out='" + out.string() + "' -f '" +
                                LINEMENDER_COOKBOOK_AWK + "' '" + LINEMENDER_COOKBOOK + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    recipe.title = FromUtf8(ReadHostFile(out / "title"));
    recipe.package.sets.clear();
    recipe.package.rules.clear();
    std::istringstream manifest(ReadHostFile(out / "manifest"));
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string kind, block, path;
        fields >> kind >> block >> path;
        const fs::path text = out / ("block." + block);
        if (kind == "idt") TakeRuleFile(FromUtf8(ReadHostFile(text)), recipe);
        if (kind == "before") recipe.before.emplace_back(path, WithCrLf(ReadHostFile(text)));
    }
    return true;
}

class CheckTest : public InstallerTest {};

TEST_F(CheckTest, EveryCookbookRecipeChecksCleanAgainstItsOwnSample) {
    const fs::path work = fs::path(::testing::TempDir()) / "linemend-cookbook";
    int recipes = 0;
    for (int number = 1;; ++number) {
        Recipe recipe;
        if (!CutRecipe(number, work / std::to_string(number), recipe)) break;
        ++recipes;
        SCOPED_TRACE("recipe " + std::to_string(number) + ": " + ToUtf8(recipe.title));
        StartNewSession();
        const std::wstring sample = L"C:\\cookbook\\" + std::to_wstring(number);
        MakeFolder(sample);
        for (const auto& [path, bytes] : recipe.before) {
            const std::wstring file = sample + L"\\" + FromUtf8(path);
            std::filesystem::create_directories(standin::HostPath(file).parent_path());
            WriteBytes(file, bytes);
        }
        check::CheckRequest request;
        request.Package = L"C:\\pkg\\cookbook.msi";
        std::set<std::wstring> keys;
        for (const Values& set : recipe.package.sets) keys.insert(std::get<std::wstring>(set[4]));
        // As in the Wine suite, each Directory key the sets name is one the package defines.
        for (const std::wstring& key : keys) {
            const auto& known = recipe.package.directories;
            if (std::find(known.begin(), known.end(), key) == known.end())
                recipe.package.SetProperty(key, sample + L"\\");
            request.Folders.emplace_back(key, sample);
        }
        MakeFolder(L"C:\\pkg");
        recipe.package.Save(session_, L"C:\\pkg\\cookbook.msi");
        const check::Report report = check::RunCheck(request);

        std::string findings;
        for (const check::Finding& finding : report.Findings) {
            findings += ToUtf8(finding.Table + L" " + finding.Row + L": " + finding.Reason) + "\n";
        }
        EXPECT_EQ(report.Status(), check::ExitStatus::Clean) << findings;
        for (const check::SetRun& run : report.Runs) {
            EXPECT_TRUE(run.Ran || !run.Selected) << ToUtf8(run.Key + L": " + run.NotRunReason);
        }
        // Without the sample, the rules' own texts are checked: a recipe is safe to run twice,
        // so none finds its own replacement.
        request.Folders.clear();
        const check::Report tablesOnly = check::RunCheck(request);
        for (const check::Finding& finding : tablesOnly.Findings) {
            EXPECT_EQ(finding.Severity, check::Level::Note) << ToUtf8(finding.Row + L": " + finding.Reason);
        }
    }
    // The cookbook holds its recipes: a change to its headings must not leave this checking none.
    EXPECT_GE(recipes, 15);
}

}  // namespace
}  // namespace linemender::testing
