#include "TableChecks.h"

#include <algorithm>
#include <array>
#include <memory>

#include "References.h"
#include "TableNames.h"
#include "model/UpdateModel.h"
#include "session/ErrorReport.h"
#include "session/MsiRecord.h"
#include "session/TextHelpers.h"
#include "text/CompiledRule.h"

namespace linemender::check {
namespace {

constexpr std::int32_t kDefinedSetOptions = SetOption::ApplyOnInstall | SetOption::ApplyOnUninstall |
                                            SetOption::IncludeSubfolders | SetOption::KeepBackup |
                                            SetOption::StopOnFailure;
constexpr std::int32_t kDefinedRuleOptions = RuleOption::UseRegex | RuleOption::MatchCase | RuleOption::WholeWord |
                                             RuleOption::FirstOnly | RuleOption::ContentBits |
                                             RuleOption::ExpandReplacement;
// The custom action type bit that keeps an action's data out of the installation log.
constexpr std::int32_t kHideTarget = 0x2000;

constexpr wchar_t kCustomActionTable[] = L"CustomAction";
constexpr wchar_t kSequenceTable[] = L"InstallExecuteSequence";
constexpr wchar_t kErrorTable[] = L"Error";

struct ColumnShape {
    const wchar_t* Name;
    bool Integer;
};

constexpr std::array<ColumnShape, 6> kSetColumns = {{{SetColumn(SetField::Key), false},
                                                     {SetColumn(SetField::Component), false},
                                                     {SetColumn(SetField::FileName), false},
                                                     {SetColumn(SetField::ExcludedFileName), false},
                                                     {SetColumn(SetField::Directory), false},
                                                     {SetColumn(SetField::Options), true}}};
constexpr std::array<ColumnShape, 6> kRuleColumns = {{{RuleColumn(RuleField::LinemendSet), false},
                                                      {RuleColumn(RuleField::FindPattern), false},
                                                      {RuleColumn(RuleField::ReplacePattern), false},
                                                      {RuleColumn(RuleField::Options), true},
                                                      {RuleColumn(RuleField::Order), true},
                                                      {RuleColumn(RuleField::FileEncoding), true}}};

// The kit's custom action rows.
struct KitAction {
    const wchar_t* Name;
    std::int32_t Type;
    const wchar_t* Target;
    const wchar_t* Meaning;
    bool Deferred;
};
constexpr std::array<KitAction, 4> kKitActions = {{
    {ActionName::Install, 1, L"OnLinemenderInstall", L"immediate", false},
    {ActionName::Config, 11265, L"OnLinemenderConfig", L"deferred, no impersonation, hidden target", true},
    {ActionName::Rollback, 11521, L"OnLinemenderRollback", L"rollback, no impersonation, hidden target", true},
    {ActionName::Commit, 11777, L"OnLinemenderCommit", L"commit, no impersonation, hidden target", true},
}};

constexpr std::array<std::int32_t, 4> kErrorNumbers = {ErrorNumber::ReadFailed, ErrorNumber::WriteFailed,
                                                       ErrorNumber::InvalidFileName, ErrorNumber::RuleFailed};

bool IsStringKind(wchar_t kind) {
    return kind == L's' || kind == L'l' || kind == L'g';
}

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

template <std::size_t N>
void CheckColumns(const TableContent& table, const wchar_t* name, const std::array<ColumnShape, N>& expected,
                  Report& report) {
    if (!table.Present) {
        report.Add(Level::Error, name, L"", L"", L"the table is missing: Linemender has nothing to read");
        return;
    }
    for (const ColumnShape& column : expected) {
        const auto found = std::find(table.Columns.begin(), table.Columns.end(), column.Name);
        if (found == table.Columns.end()) {
            report.Add(Level::Error, name, L"", L"", std::wstring(L"the column ") + column.Name + L" is missing");
            continue;
        }
        const wchar_t kind = table.Kinds[static_cast<std::size_t>(found - table.Columns.begin())];
        const bool fits = column.Integer ? kind == L'i' : IsStringKind(kind);
        if (!fits) {
            report.Add(Level::Error, name, L"", L"",
                       std::wstring(L"the column ") + column.Name + L" holds " +
                           (column.Integer ? L"text" : L"numbers") + L"; the kit's schema has " +
                           (column.Integer ? L"an integer" : L"a string") + L" column");
        }
    }
}

// The names of the rule rows, by row; the rows come in the order the immediate action reads them.
std::vector<std::wstring> RuleRowNames(const TableContent& rules) {
    std::vector<RuleId> ids;
    for (const TableRow& row : rules.Rows) {
        ids.push_back({row.GetValue(RuleColumn(RuleField::LinemendSet)),
                       ParseDecimal(row.GetValue(RuleColumn(RuleField::Order)))});
    }
    return UniqueRuleNames(ids);
}

bool IsProperty(const PackageFacts& facts, const std::wstring& name) {
    return facts.Properties.contains(name) || facts.SetDuringInstallation.contains(name) || IsInstallerProperty(name);
}

void CheckSetRow(const PackageFacts& facts, const TxtManager& manager, const TableRow& row, Report& report) {
    const std::wstring key = row.GetValue(SetColumn(SetField::Key));
    const auto add = [&](Level level, std::wstring reason) {
        report.Add(level, kSetTableName, key, key, std::move(reason));
    };
    const std::wstring component = row.GetValue(SetColumn(SetField::Component));
    if (!facts.Components.contains(component)) {
        add(Level::Error, L"Component " + Quoted(component) + L" is not in the Component table: the set never applies");
    }
    const std::wstring directory = row.GetValue(SetColumn(SetField::Directory));
    const bool isDirectory = facts.Directories.contains(directory);
    if (!isDirectory && !IsProperty(facts, directory)) {
        add(Level::Error, L"Directory " + Quoted(directory) +
                              L" is neither a key of the Directory table nor a property: the set has no folder");
    }
    const std::int32_t options = ParseDecimal(row.GetValue(SetColumn(SetField::Options)));
    if ((options & ~kDefinedSetOptions) != 0) {
        add(Level::Error, L"Options " + SignedDecimal(options) + L" holds bits Linemender does not define: " +
                              SignedDecimal(options & ~kDefinedSetOptions));
    }
    if ((options & (SetOption::ApplyOnInstall | SetOption::ApplyOnUninstall)) == 0) {
        add(Level::Warning, L"Options " + SignedDecimal(options) +
                                L" has neither ApplyOnInstall (1) nor ApplyOnUninstall (2): the set never applies");
    }
    const bool hasRules = std::any_of(facts.Rules.Rows.begin(), facts.Rules.Rows.end(), [&](const TableRow& rule) {
        return rule.GetValue(RuleColumn(RuleField::LinemendSet)) == key;
    });
    if (!hasRules) add(Level::Warning, L"the set has no rules in QZ_Linemend: it changes nothing");
    const auto set = std::find_if(manager.Sets.begin(), manager.Sets.end(),
                                  [&](const UpdateSet& candidate) { return candidate.Key == key; });
    if (set != manager.Sets.end() && SetCreatesFile(*set) && !isDirectory) {
        add(Level::Warning, L"the set creates " + Quoted(row.GetValue(SetColumn(SetField::FileName))) + L" in " +
                                Quoted(directory) +
                                L", which is not one of the package's directories: the folder may not exist");
    }
}

void CheckRuleRow(const PackageFacts& facts, const TableRow& row, const std::wstring& key, Report& report) {
    const std::wstring set = row.GetValue(RuleColumn(RuleField::LinemendSet));
    const auto add = [&](std::wstring reason) {
        report.Add(Level::Error, kRuleTableName, key, set, std::move(reason));
    };
    const bool setExists = std::any_of(facts.Sets.Rows.begin(), facts.Sets.Rows.end(),
                                       [&](const TableRow& s) { return s.GetValue(SetColumn(SetField::Key)) == set; });
    if (!setExists) add(L"the set " + Quoted(set) + L" is not in QZ_LinemendSet: the rule never applies");
    const std::int32_t options = ParseDecimal(row.GetValue(RuleColumn(RuleField::Options)));
    if ((options & ~kDefinedRuleOptions) != 0) {
        add(L"Options " + SignedDecimal(options) + L" holds bits Linemender does not define: " +
            SignedDecimal(options & ~kDefinedRuleOptions));
    }
    const std::wstring encoding = row.GetValue(RuleColumn(RuleField::FileEncoding));
    const std::int32_t value = ParseDecimal(encoding);
    const bool documented =
        encoding.empty() || value == FileEncoding::Ansi || value == FileEncoding::Utf8 || value == FileEncoding::Utf16;
    if ((options & RuleOption::ContentBits) != 0 && !documented) {
        add(L"FileEncoding " + encoding + L" is none of 0 (ANSI), 1 (UTF-8 with mark), 2 (UTF-16 LE with mark)");
    }
}

// The regular expressions as the engine compiles them: formatted, whole word applied.
void CheckPatterns(const TxtManager& manager, Report& report) {
    const RuleNames names(manager.Rules);
    for (const std::unique_ptr<UpdateRule>& rule : manager.Rules) {
        const auto* replace = std::get_if<ReplaceRule>(&rule->Kind);
        if (replace == nullptr || (rule->Options & RuleOption::UseRegex) == 0) continue;
        const auto compiled = CompileRule(*replace, rule->Options);
        if (compiled->Valid) continue;
        report.Add(Level::Error, kRuleTableName, names.Of(*rule), rule->Set,
                   L"the regular expression is refused (error 4159 on every file): " + compiled->Refusal);
    }
}

void CheckCustomActions(const PackageFacts& facts, Report& report) {
    if (!facts.HasCustomActionTable) {
        report.Add(Level::Error, kCustomActionTable, L"", L"", L"the table is missing: Linemender never runs");
        return;
    }
    for (const KitAction& kit : kKitActions) {
        const auto add = [&](std::wstring reason) {
            report.Add(Level::Error, kCustomActionTable, kit.Name, L"", std::move(reason));
        };
        const auto found = facts.CustomActions.find(kit.Name);
        if (found == facts.CustomActions.end()) {
            add(L"the row is missing; the kit's has type " + SignedDecimal(kit.Type) + L" (" + kit.Meaning + L") and " +
                L"target " + kit.Target);
            continue;
        }
        const CustomActionRow& action = found->second;
        const std::int32_t type = action.Type.value_or(0);
        // The hide-target bit is the package's own choice; the secrets check speaks of it.
        if ((type | kHideTarget) != (kit.Type | kHideTarget)) {
            const bool kitHides = (kit.Type & kHideTarget) != 0;
            add(L"type " + SignedDecimal(type) + L"; the kit's is " + SignedDecimal(kit.Type) + L" (" + kit.Meaning +
                L"), or " + SignedDecimal(kit.Type ^ kHideTarget) + (kitHides ? L" without" : L" with") +
                L" the hide-target bit");
        }
        if (action.Target != kit.Target) add(L"target " + Quoted(action.Target) + L"; the kit's is " + kit.Target);
        if (!facts.Binaries.contains(action.Source)) {
            add(L"source " + Quoted(action.Source) + L" is not a row of the Binary table, which holds the DLL");
        }
    }
}

void CheckSequence(const PackageFacts& facts, Report& report) {
    const auto add = [&](std::wstring reason) {
        report.Add(Level::Error, kSequenceTable, ActionName::Install, L"", std::move(reason));
    };
    if (!facts.HasSequenceTable) {
        report.Add(Level::Error, kSequenceTable, L"", L"", L"the table is missing: Linemender never runs");
        return;
    }
    const auto sequenceOf = [&](const wchar_t* action) -> std::optional<std::int32_t> {
        const auto found = facts.ExecuteSequence.find(action);
        return found == facts.ExecuteSequence.end() ? std::nullopt : found->second;
    };
    const std::optional<std::int32_t> own = sequenceOf(ActionName::Install);
    if (!own || *own <= 0) {
        add(L"the action is not sequenced: Linemender never runs during an installation");
        return;
    }
    const wchar_t* after = L"InstallFiles";
    std::optional<std::int32_t> earlier = sequenceOf(after);
    if (!earlier) {
        after = L"InstallInitialize";
        earlier = sequenceOf(after);
    }
    if (earlier && *own <= *earlier) {
        add(L"it runs at " + SignedDecimal(*own) + L", not after " + after + L" (" + SignedDecimal(*earlier) +
            L"): the files it edits are not in place yet");
    }
    const std::optional<std::int32_t> finalize = sequenceOf(L"InstallFinalize");
    if (!finalize || *own >= *finalize) {
        add(L"it runs at " + SignedDecimal(*own) + L", not before InstallFinalize" +
            (finalize ? L" (" + SignedDecimal(*finalize) + L")" : std::wstring(L", which is missing")) +
            L": the actions it schedules would not run");
    }
}

void CheckErrorRows(const PackageFacts& facts, Report& report) {
    for (const std::int32_t number : kErrorNumbers) {
        if (facts.ErrorNumbers.contains(number)) continue;
        report.Add(Level::Error, kErrorTable, SignedDecimal(number), L"",
                   L"the row is missing: a file that fails with " + SignedDecimal(number) + L" shows no message");
    }
}

// The references of a rule row's patterns, in the order written.
std::vector<Reference> RuleReferences(const TableRow& row) {
    std::vector<Reference> references = FindReferences(row.GetValue(RuleColumn(RuleField::FindPattern)));
    // A content rule ignores its replacement, so what that refers to never matters.
    if ((ParseDecimal(row.GetValue(RuleColumn(RuleField::Options))) & RuleOption::ContentBits) == 0) {
        const std::vector<Reference> more = FindReferences(row.GetValue(RuleColumn(RuleField::ReplacePattern)));
        references.insert(references.end(), more.begin(), more.end());
    }
    return references;
}

// The deferred actions that would log their data, secrets included.
// "QZ_LinemenderConfig lacks", "QZ_LinemenderRollback and QZ_LinemenderCommit lack": the kit's
// deferred actions without the hide-target bit, with the verb that agrees; empty when none.
std::wstring UnhiddenDeferredActions(const PackageFacts& facts) {
    std::vector<std::wstring> names;
    for (const KitAction& kit : kKitActions) {
        if (!kit.Deferred) continue;
        const auto found = facts.CustomActions.find(kit.Name);
        if (found != facts.CustomActions.end() && (found->second.Type.value_or(0) & kHideTarget) != 0) continue;
        names.push_back(kit.Name);
    }
    std::wstring text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) text += i + 1 == names.size() ? L" and " : L", ";
        text += names[i];
    }
    if (names.empty()) return text;
    return text + (names.size() == 1 ? L" lacks" : L" lack");
}

}  // namespace

bool IsInstallerProperty(const std::wstring& name) {
    static const std::set<std::wstring> kNames = {L"AdminToolsFolder",
                                                  L"AppDataFolder",
                                                  L"CommonAppDataFolder",
                                                  L"CommonFiles64Folder",
                                                  L"CommonFilesFolder",
                                                  L"DesktopFolder",
                                                  L"FavoritesFolder",
                                                  L"FontsFolder",
                                                  L"LocalAppDataFolder",
                                                  L"MyPicturesFolder",
                                                  L"PersonalFolder",
                                                  L"ProgramFiles64Folder",
                                                  L"ProgramFilesFolder",
                                                  L"ProgramMenuFolder",
                                                  L"SendToFolder",
                                                  L"StartMenuFolder",
                                                  L"StartupFolder",
                                                  L"System16Folder",
                                                  L"System64Folder",
                                                  L"SystemFolder",
                                                  L"TempFolder",
                                                  L"TemplateFolder",
                                                  L"WindowsFolder",
                                                  L"WindowsVolume",
                                                  L"TARGETDIR",
                                                  L"SourceDir",
                                                  L"ROOTDRIVE",
                                                  L"ComputerName",
                                                  L"LogonUser",
                                                  L"UserSID",
                                                  L"UserLanguageID",
                                                  L"SystemLanguageID",
                                                  L"VersionNT",
                                                  L"VersionNT64",
                                                  L"WindowsBuild",
                                                  L"ServicePackLevel",
                                                  L"Date",
                                                  L"Time",
                                                  L"Privileged",
                                                  L"AdminUser",
                                                  L"Installed",
                                                  L"REMOVE",
                                                  L"REINSTALL",
                                                  L"ProductState",
                                                  L"OriginalDatabase",
                                                  L"DATABASE",
                                                  L"ALLUSERS",
                                                  L"MsiNTProductType",
                                                  L"ProcessorArchitecture",
                                                  L"Intel",
                                                  L"Intel64",
                                                  L"Msix64",
                                                  L"USERNAME",
                                                  L"COMPANYNAME"};
    return kNames.contains(name);
}

void CheckTables(const PackageFacts& facts, const TxtManager& manager, Report& report) {
    CheckColumns(facts.Sets, kSetTableName, kSetColumns, report);
    CheckColumns(facts.Rules, kRuleTableName, kRuleColumns, report);
    for (const TableRow& row : facts.Sets.Rows) CheckSetRow(facts, manager, row, report);
    const std::vector<std::wstring> ruleNames = RuleRowNames(facts.Rules);
    for (std::size_t i = 0; i < facts.Rules.Rows.size(); ++i) {
        CheckRuleRow(facts, facts.Rules.Rows[i], ruleNames[i], report);
    }
    CheckPatterns(manager, report);
    CheckCustomActions(facts, report);
    CheckSequence(facts, report);
    CheckErrorRows(facts, report);
}

std::set<std::wstring> CheckReferences(const PackageFacts& facts, const GivenNames& given, MSIHANDLE session,
                                       Report& report) {
    std::set<std::wstring> guessed;
    const std::wstring unhidden = UnhiddenDeferredActions(facts);
    const std::vector<std::wstring> ruleNames = RuleRowNames(facts.Rules);
    for (std::size_t i = 0; i < facts.Rules.Rows.size(); ++i) {
        const TableRow& row = facts.Rules.Rows[i];
        const std::wstring set = row.GetValue(RuleColumn(RuleField::LinemendSet));
        const std::wstring& key = ruleNames[i];
        const auto add = [&](Level level, std::wstring reason) {
            report.Add(level, kRuleTableName, key, set, std::move(reason));
        };
        std::set<std::wstring> seen;
        for (const Reference& reference : RuleReferences(row)) {
            if (!seen.insert(reference.Text).second) continue;
            if (reference.Kind == ReferenceKind::Installation) {
                add(Level::Note, reference.Text + L" is known only during an installation; the set is not run");
                guessed.insert(set);
                continue;
            }
            if (reference.Kind == ReferenceKind::Environment) {
                add(Level::Note, reference.Text +
                                     L" formats from the environment of the machine that installs; here it is " +
                                     Quoted(FormatText(session, reference.Text)));
                continue;
            }
            const std::wstring& name = reference.Name;
            const bool givenHere = given.Properties.contains(name) || given.Directories.contains(name);
            if (std::find(facts.HiddenProperties.begin(), facts.HiddenProperties.end(), name) !=
                    facts.HiddenProperties.end() &&
                !unhidden.empty()) {
                add(Level::Warning, reference.Text + L" is listed in MsiHiddenProperties, but " + unhidden +
                                        L" the hide-target bit (0x2000): the secret reaches the installation log");
            }
            if (facts.Properties.contains(name) || givenHere) continue;
            if (facts.Directories.contains(name)) {
                add(Level::Note, reference.Text +
                                     L" is a folder the installer resolves during an installation; give --dir " + name +
                                     L"=FOLDER to run the set");
                guessed.insert(set);
            } else if (facts.SetDuringInstallation.contains(name) || IsInstallerProperty(name)) {
                add(Level::Note, reference.Text + L" is set only during an installation; give --prop " + name +
                                     L"=VALUE to run the set");
                guessed.insert(set);
            } else {
                add(Level::Warning,
                    reference.Text + L" is defined nowhere in the package: it formats to nothing unless given on the "
                                     L"command line (write [\\[] and [\\]] for brackets the pattern means as text)");
            }
        }
    }
    return guessed;
}

}  // namespace linemender::check
