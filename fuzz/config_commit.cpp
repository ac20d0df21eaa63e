// Whole installations that commit: arbitrary files, sets and replace rules go through
// OnLinemenderInstall, OnLinemenderConfig and OnLinemenderCommit, each on a session of its own,
// and the folder is compared with a model of the run at each step.
//
// The model: sets run in row order over the files that were there before the run (never a backup
// the run made), their rules in ascending Order (equal orders in row order). A literal rule is
// applied by a reference of its own: every match (or the first, with FirstOnly) from left to
// right, letters compared by ASCII case folding unless MatchCase, with WholeWord a match only
// where \b would stand at both of its ends. A regular-expression rule is applied by the engine
// alone (CompileRule), one rule at a time. A rule that fails on a file undoes its set's work on
// that file. A file a set changed first has its backup made then, with that set's keep mark, at
// the first free name of stem, "_n" from 1, ".", extension, ".back", holding its bytes from
// before the run; a UTF-8 file with its mark keeps it.
//
// Properties: the immediate action, the configuration and the commit answer 0; after the
// configuration each file holds the model's bytes and every backup the model made is there with
// the original bytes, and nothing else; after the commit the files hold the same bytes, exactly
// the kept backups are left, and the product's journal is gone.
//
// The input is lines of tab-separated fields (an empty or missing field is null):
//   file N BYTES MARK      file N of the names below, BYTES its ASCII text, MARK 1: a UTF-8 mark
//   set PATTERN EXCLUDED OPTIONS   a set (Key S1, S2, ... in row order) of the pattern numbered as
//                          below, none when EXCLUDED is null; OPTIONS: 4 subfolders, 8 keep backup
//   rule SET FIND REPLACE OPTIONS ORDER   a rule of set SET (a number); FIND and REPLACE keep their
//                          ASCII; OPTIONS: 1 regular expression, 2 match case, 8 whole word,
//                          16 first only; a rule without FIND is left out
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "actions/Exports.h"
#include "model/UpdateModel.h"
#include "support/FuzzSupport.h"
#include "text/CompiledRule.h"

namespace {

using namespace linemender;
using standin::FieldValue;

constexpr wchar_t kProduct[] = L"{0D15EA5E-1234-4321-ABCD-0123456789AB}";
constexpr wchar_t kJournal[] =
    L"Software\\Norvane\\Setwright\\Linemender Config\\{0D15EA5E-1234-4321-ABCD-0123456789AB}";
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// The files of C:\App the input may fill: distinct in any case, some in a subfolder.
const std::vector<std::wstring> kFileNames = {L"a.ini", L"b.ini",      L"c.txt",      L"Data.INI",
                                              L"noext", L"a.ini.back", L"sub\\d.ini", L"sub\\e.txt"};
const std::vector<std::wstring> kPatterns = {L"*.ini", L"a.ini", L"*", L"*.txt", L"data.ini", L"*.back"};

constexpr std::int32_t kSetOptions = SetOption::IncludeSubfolders | SetOption::KeepBackup;
constexpr std::int32_t kRuleOptions =
    RuleOption::UseRegex | RuleOption::MatchCase | RuleOption::WholeWord | RuleOption::FirstOnly;

struct File {
    std::wstring name;  // below C:\App
    std::string text;   // ASCII
    bool mark = false;
};

struct Set {
    std::wstring key;
    std::size_t pattern = 0;
    std::optional<std::size_t> excluded;
    std::int32_t options = 0;
};

struct Rule {
    std::size_t set = 0;  // 1 for S1
    std::wstring find;
    std::wstring replace;
    std::int32_t options = 0;
    std::int32_t order = 0;
};

struct Run {
    std::vector<File> files;  // in the order of kFileNames
    std::vector<Set> sets;
    std::vector<Rule> rules;
};

std::wstring AsciiOf(const std::string& bytes) {
    std::wstring text;
    for (const char c : bytes) {
        if (c >= 0x20 || c == '\r' || c == '\n' || c == '\t') text.push_back(static_cast<wchar_t>(c));
    }
    return text;
}

std::size_t Index(const fuzz::Lines::Line& line, std::size_t field, std::size_t count) {
    return static_cast<std::size_t>(std::clamp(line.Number(field).value_or(0), 0, static_cast<int>(count) - 1));
}

Run Read(const fuzz::Lines& lines) {
    Run run;
    std::map<std::size_t, File> files;
    for (const fuzz::Lines::Line& line : lines.All()) {
        if (line.kind == "file") {
            const std::size_t n = Index(line, 0, kFileNames.size());
            std::string text;
            for (const wchar_t c : AsciiOf(line.Bytes(1))) text.push_back(static_cast<char>(c));
            files[n] = {kFileNames[n], text, line.Bytes(2) == "1"};
        } else if (line.kind == "set") {
            std::optional<std::size_t> excluded;
            if (!line.IsNull(1)) excluded = Index(line, 1, kPatterns.size());
            const std::int32_t options = SetOption::ApplyOnInstall | (line.Number(2).value_or(0) & kSetOptions);
            run.sets.push_back(
                {L"S" + std::to_wstring(run.sets.size() + 1), Index(line, 0, kPatterns.size()), excluded, options});
        } else if (line.kind == "rule" && !AsciiOf(line.Bytes(1)).empty()) {
            run.rules.push_back({static_cast<std::size_t>(std::max(0, line.Number(0).value_or(1))),
                                 AsciiOf(line.Bytes(1)), AsciiOf(line.Bytes(2)),
                                 line.Number(3).value_or(0) & kRuleOptions, line.Number(4).value_or(0)});
        }
    }
    for (const auto& [n, file] : files) run.files.push_back(file);
    return run;
}

// ---------------------------------------------------------------------------------------------
// The model.

wchar_t Folded(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool IsWordUnit(std::wstring_view text, std::size_t at) {
    if (at >= text.size()) return false;
    const wchar_t c = text[at];
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_';
}

bool BoundaryAt(std::wstring_view text, std::size_t at) {
    return (at > 0 && IsWordUnit(text, at - 1)) != IsWordUnit(text, at);
}

bool MatchesAt(std::wstring_view text, std::size_t at, const Rule& rule) {
    if (at + rule.find.size() > text.size()) return false;
    for (std::size_t i = 0; i < rule.find.size(); ++i) {
        const wchar_t a = text[at + i];
        const wchar_t b = rule.find[i];
        if ((rule.options & RuleOption::MatchCase) != 0 ? a != b : Folded(a) != Folded(b)) return false;
    }
    if ((rule.options & RuleOption::WholeWord) == 0) return true;
    return BoundaryAt(text, at) && BoundaryAt(text, at + rule.find.size());
}

std::wstring LiteralReplaced(const std::wstring& text, const Rule& rule) {
    std::wstring out;
    std::size_t at = 0;
    while (at < text.size()) {
        if (!MatchesAt(text, at, rule)) {
            out.push_back(text[at++]);
            continue;
        }
        out += rule.replace;
        at += rule.find.size();
        if ((rule.options & RuleOption::FirstOnly) != 0) return out + text.substr(at);
    }
    return out;
}

// The rule's result on the text; nothing when it fails.
std::optional<std::wstring> Applied(const std::wstring& text, const Rule& rule) {
    if ((rule.options & RuleOption::UseRegex) == 0) return LiteralReplaced(text, rule);
    const auto compiled =
        CompileRule(ReplaceRule{.FindPattern = rule.find, .ReplacePattern = rule.replace}, rule.options);
    std::wstring result = text;
    if (!compiled->Valid || !compiled->Apply(result).Applied) return std::nullopt;
    return result;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

// The patterns of kPatterns, matched against a file's name without regard to case.
bool PatternMatches(std::size_t pattern, const std::wstring& path) {
    const std::wstring name = Lower(path.substr(path.rfind(L'\\') == std::wstring::npos ? 0 : path.rfind(L'\\') + 1));
    const std::wstring& given = kPatterns[pattern];
    if (given == L"*") return true;
    if (given.front() == L'*') return name.size() > 4 && name.ends_with(given.substr(1));
    return name == given;
}

bool SetTakes(const Set& set, const File& file) {
    const bool inSubfolder = file.name.find(L'\\') != std::wstring::npos;
    if (inSubfolder && (set.options & SetOption::IncludeSubfolders) == 0) return false;
    return PatternMatches(set.pattern, file.name) && !(set.excluded && PatternMatches(*set.excluded, file.name));
}

std::vector<Rule> RulesOf(const Run& run, std::size_t set) {
    std::vector<Rule> rules;
    for (const Rule& rule : run.rules) {
        if (rule.set == set) rules.push_back(rule);
    }
    std::stable_sort(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) { return a.order < b.order; });
    return rules;
}

// One set's work on one text; the text as it was when a rule fails.
std::wstring SetResult(const std::vector<Rule>& rules, const std::wstring& before) {
    std::wstring text = before;
    for (const Rule& rule : rules) {
        std::optional<std::wstring> after = Applied(text, rule);
        if (!after) return before;
        text = std::move(*after);
    }
    return text;
}

std::string Bytes(const File& file, const std::wstring& text) {
    std::string bytes = file.mark ? kUtf8Mark : "";
    for (const wchar_t c : text) bytes.push_back(static_cast<char>(c));
    return bytes;
}

struct Expected {
    fuzz::Scratch::Tree afterConfiguration;
    fuzz::Scratch::Tree afterCommit;
};

std::string TreeName(const std::wstring& name) {
    return fuzz::Scratch::Instance().TreeName(L"C:\\App\\" + name);
}

// The backup's name: the first of stem.ext.back, stem_1.ext.back, ... the folder does not hold.
std::string BackupName(const std::wstring& name, const fuzz::Scratch::Tree& folder) {
    const std::size_t dot = name.rfind(L'.');
    const std::wstring stem = dot == std::wstring::npos ? name : name.substr(0, dot);
    const std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
    for (int attempt = 0;; ++attempt) {
        const std::wstring suffix = attempt == 0 ? std::wstring() : L"_" + std::to_wstring(attempt);
        const std::string candidate = TreeName(stem + suffix + L"." + extension + L".back");
        bool taken = false;
        for (const auto& [held, bytes] : folder)
            taken = taken || Lower(std::wstring(held.begin(), held.end())) ==
                                 Lower(std::wstring(candidate.begin(), candidate.end()));
        if (!taken) return candidate;
    }
}

Expected Model(const Run& run, const fuzz::Scratch::Tree& original) {
    std::vector<std::wstring> texts;
    std::vector<std::optional<bool>> keep(run.files.size());  // of the set that changed it first
    for (const File& file : run.files) texts.push_back(AsciiOf(file.text));
    for (std::size_t s = 0; s < run.sets.size(); ++s) {
        const std::vector<Rule> rules = RulesOf(run, s + 1);
        for (std::size_t f = 0; f < run.files.size(); ++f) {
            if (!SetTakes(run.sets[s], run.files[f])) continue;
            std::wstring after = SetResult(rules, texts[f]);
            if (after != texts[f] && !keep[f]) keep[f] = (run.sets[s].options & SetOption::KeepBackup) != 0;
            texts[f] = std::move(after);
        }
    }
    Expected expected{original, original};
    for (std::size_t f = 0; f < run.files.size(); ++f) {
        if (!keep[f]) continue;
        const std::string backup = BackupName(run.files[f].name, expected.afterConfiguration);
        expected.afterConfiguration[backup] = Bytes(run.files[f], AsciiOf(run.files[f].text));
        if (*keep[f]) expected.afterCommit[backup] = expected.afterConfiguration[backup];
    }
    for (std::size_t f = 0; f < run.files.size(); ++f) {
        expected.afterConfiguration[TreeName(run.files[f].name)] = Bytes(run.files[f], texts[f]);
        expected.afterCommit[TreeName(run.files[f].name)] = Bytes(run.files[f], texts[f]);
    }
    return expected;
}

// ---------------------------------------------------------------------------------------------
// The installation.

// The text as a formatted column holds it so that the installer's formatting gives it back.
std::wstring InstallerEscaped(const std::wstring& text) {
    std::wstring escaped;
    for (const wchar_t c : text) {
        if (c == L'[' || c == L']') {
            escaped += L"[\\";
            escaped.push_back(c);
            escaped.push_back(L']');
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

MSIHANDLE MakeSession(const Run& run) {
    const MSIHANDLE session = standin::CreateSession();
    standin::SetProperty(session, L"ProductCode", kProduct);
    standin::SetProperty(session, L"APPDIR", L"C:\\App\\");
    standin::SetComponentState(session, L"Main", INSTALLSTATE_ABSENT, INSTALLSTATE_LOCAL);
    fuzz::AddUpdateTables(session);
    for (const Set& set : run.sets) {
        const FieldValue excluded = set.excluded ? FieldValue(kPatterns[*set.excluded]) : FieldValue();
        standin::AddRow(session, L"QZ_LinemendSet",
                        {set.key, L"Main", kPatterns[set.pattern], excluded, L"APPDIR", set.options});
    }
    for (const Rule& rule : run.rules) {
        standin::AddRow(session, L"QZ_Linemend",
                        {L"S" + std::to_wstring(rule.set),
                         InstallerEscaped(rule.find),
                         rule.replace.empty() ? FieldValue() : InstallerEscaped(rule.replace),
                         rule.options,
                         rule.order,
                         {}});
    }
    return session;
}

std::string ShownTree(const fuzz::Scratch::Tree& tree) {
    std::string shown;
    for (const auto& [name, bytes] : tree) shown += "  " + name + " " + fuzz::Shown(std::string_view(bytes)) + "\n";
    return shown;
}

void ExpectTree(const fuzz::Scratch::Tree& expected, std::string_view property) {
    const fuzz::Scratch::Tree got = fuzz::Scratch::Instance().Files();
    if (got != expected) fuzz::Finding(property, "got\n" + ShownTree(got) + "model\n" + ShownTree(expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Scratch& scratch = fuzz::Scratch::Instance();
    scratch.Reset();
    const Run run = Read(fuzz::Lines(data, size));
    std::filesystem::create_directories(standin::HostPath(L"C:\\App"));
    for (const File& file : run.files) scratch.Write(L"C:\\App\\" + file.name, Bytes(file, AsciiOf(file.text)));
    const fuzz::Scratch::Tree original = scratch.Files();
    const Expected expected = Model(run, original);

    const MSIHANDLE immediate = MakeSession(run);
    fuzz::Expect(OnLinemenderInstall(immediate) == ERROR_SUCCESS, "the immediate action answers 0");
    const std::wstring config = fuzz::ScheduledData(immediate, L"QZ_LinemenderConfig");
    const std::wstring commit = fuzz::ScheduledData(immediate, L"QZ_LinemenderCommit");
    fuzz::Expect(OnLinemenderConfig(fuzz::DeferredSession(config)) == ERROR_SUCCESS, "the configuration answers 0");
    ExpectTree(expected.afterConfiguration, "after the configuration the files are the model's, with every backup");
    fuzz::Expect(OnLinemenderCommit(fuzz::DeferredSession(commit)) == ERROR_SUCCESS, "the commit answers 0");
    ExpectTree(expected.afterCommit, "after the commit the files are the model's, with exactly the kept backups");
    fuzz::Expect(!standin::RegistryKeyExists(kJournal), "after the commit the product's journal is gone");
    return 0;
}
