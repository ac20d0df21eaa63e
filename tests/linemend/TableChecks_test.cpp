// The checks of a package's tables, on stand-in packages: a table of packages, each the kit's with
// one thing changed, and exactly the findings each must give.
#include <algorithm>
#include <functional>

#include "Check.h"
#include "KitPackage.h"
#include "support/InstallerFixture.h"

namespace linemender::testing {
namespace {

using check::Level;

struct Expected {
    Level level;
    std::wstring table;
    std::wstring row;
    std::wstring reasonPart;
};

std::string Describe(const check::Finding& finding) {
    std::string text = finding.Severity == Level::Error     ? "error "
                       : finding.Severity == Level::Warning ? "warning "
                                                            : "note ";
    for (const std::wstring* part : {&finding.Table, &finding.Row, &finding.Reason}) {
        for (wchar_t c : *part) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        text.push_back('|');
    }
    return text;
}

// A rule writing DBPASS, that list as MsiHiddenProperties, and rollback and commit actions
// without the hide-target bit.
void SecretListedAs(KitPackage& p, const std::wstring& list) {
    p.SetProperty(L"DBPASS", L"S3cr3t");
    p.SetProperty(L"MsiHiddenProperties", list);
    p.SetActionType(L"QZ_LinemenderRollback", 3329);
    p.SetActionType(L"QZ_LinemenderCommit", 3585);
    p.rules[0] = KitRuleRow(L"Cfg", L"password=x", L"password=[DBPASS]", 0, 1);
}

const Expected kSecretReachesLog{
    Level::Warning, L"QZ_Linemend", L"Cfg/1",
    L"[DBPASS] is listed in MsiHiddenProperties, but QZ_LinemenderRollback and QZ_LinemenderCommit lack the "
    L"hide-target bit"};

class TableChecksTest : public InstallerTest {};

TEST_F(TableChecksTest, EachPackageGivesExactlyItsFindings) {
    struct Case {
        const char* name;
        std::function<void(KitPackage&)> change;
        std::vector<Expected> findings;
    };
    const Case cases[] = {
        {"KitPackageIsClean", [](KitPackage&) {}, {}},
        {"DirectoryMayBeAProperty",
         [](KitPackage& p) {
             p.SetProperty(L"FILESDIR", L"C:\\Data\\");
             p.sets[0] = KitSetRow(L"Cfg", L"FILESDIR", 1);
         },
         {}},
        {"HideTargetBitIsThePackagesOwn",
         [](KitPackage& p) {
             p.SetActionType(L"QZ_LinemenderConfig", 3073);
             p.SetActionType(L"QZ_LinemenderInstall", 1 | 0x2000);
         },
         {}},
        {"SetTableMissing",
         [](KitPackage& p) { p.hasSetTable = false; },
         {{Level::Error, L"QZ_LinemendSet", L"", L"the table is missing"},
          {Level::Error, L"QZ_Linemend", L"Cfg/1", L"not in QZ_LinemendSet"}}},
        {"RuleColumnMissing",
         [](KitPackage& p) {
             p.ruleColumns.pop_back();
             p.rules[0].pop_back();
         },
         {{Level::Error, L"QZ_Linemend", L"", L"the column FileEncoding is missing"}}},
        {"OptionsColumnOfText",
         [](KitPackage& p) {
             p.setColumns[5].type = L"S10";
             p.sets[0][5] = std::wstring(L"1");
         },
         {{Level::Error, L"QZ_LinemendSet", L"", L"the column Options holds text"}}},
        {"ComponentNotInComponentTable",
         [](KitPackage& p) { p.sets[0][1] = std::wstring(L"Other"); },
         {{Level::Error, L"QZ_LinemendSet", L"Cfg", L"Component \"Other\" is not in the Component table"}}},
        {"DirectoryNeitherKeyNorProperty",
         [](KitPackage& p) { p.sets[0] = KitSetRow(L"Cfg", L"INSTALDIR", 1); },
         {{Level::Error, L"QZ_LinemendSet", L"Cfg", L"Directory \"INSTALDIR\" is neither"}}},
        {"RuleOfAMissingSet",
         [](KitPackage& p) { p.rules[0][0] = std::wstring(L"Cgf"); },
         {{Level::Error, L"QZ_Linemend", L"Cgf/1", L"the set \"Cgf\" is not in QZ_LinemendSet"},
          {Level::Warning, L"QZ_LinemendSet", L"Cfg", L"the set has no rules"}}},
        {"RegexBoostRefuses",
         [](KitPackage& p) { p.rules[0] = KitRuleRow(L"Cfg", L"port=(80", L"x", 1, 1); },
         {{Level::Error, L"QZ_Linemend", L"Cfg/1", L"the regular expression is refused (error 4159 on every file): "}}},
        {"RegexEcmaScriptRefuses",
         [](KitPackage& p) { p.rules[0] = KitRuleRow(L"Cfg", L"port=80\\", L"x", 1, 1); },
         {{Level::Error, L"QZ_Linemend", L"Cfg/1", L"not a valid ECMAScript pattern"}}},
        {"LiteralTextIsNeverARefusedRegex",
         [](KitPackage& p) { p.rules[0] = KitRuleRow(L"Cfg", L"port=(80", L"x", 0, 1); },
         {}},
        {"SetOptionBitsNotDefined",
         [](KitPackage& p) { p.sets[0][5] = 1 | 64; },
         {{Level::Error, L"QZ_LinemendSet", L"Cfg", L"bits Linemender does not define: 64"}}},
        {"RuleOptionBitsNotDefined",
         [](KitPackage& p) { p.rules[0][3] = 4 | 8; },
         {{Level::Error, L"QZ_Linemend", L"Cfg/1", L"bits Linemender does not define: 4"}}},
        {"ContentRuleEncodingOutsideDocumented",
         [](KitPackage& p) { p.rules[0] = KitRuleRow(L"Cfg", L"[\\[]settings[\\]]", L"", 32, 1, 5); },
         {{Level::Error, L"QZ_Linemend", L"Cfg/1", L"FileEncoding 5 is none of"}}},
        {"ReplaceRuleEncodingIsIgnored", [](KitPackage& p) { p.rules[0][5] = 5; }, {}},
        {"CustomActionMissing",
         [](KitPackage& p) { p.customActions.erase(p.customActions.begin() + 1); },
         {{Level::Error, L"CustomAction", L"QZ_LinemenderConfig", L"the row is missing"}}},
        {"CustomActionOfAnotherType",
         [](KitPackage& p) { p.SetActionType(L"QZ_LinemenderRollback", 1281); },
         {{Level::Error, L"CustomAction", L"QZ_LinemenderRollback",
           L"type 1281; the kit's is 11521 (rollback, no impersonation, hidden target), or 3329 without"}}},
        {"CustomActionOfAnotherTarget",
         [](KitPackage& p) { p.customActions[3][3] = std::wstring(L"OnLinemenderCommit@4"); },
         {{Level::Error, L"CustomAction", L"QZ_LinemenderCommit", L"target \"OnLinemenderCommit@4\""}}},
        {"CustomActionSourceNotInBinary",
         [](KitPackage& p) { p.customActions[0][2] = std::wstring(L"Other"); },
         {{Level::Error, L"CustomAction", L"QZ_LinemenderInstall", L"not a row of the Binary table"}}},
        {"ImmediateActionNotSequenced",
         [](KitPackage& p) { p.sequence.erase(p.sequence.begin() + 2); },
         {{Level::Error, L"InstallExecuteSequence", L"QZ_LinemenderInstall", L"not sequenced"}}},
        {"SequencedBeforeInstallFiles",
         [](KitPackage& p) { p.sequence[2].second = 3999; },
         {{Level::Error, L"InstallExecuteSequence", L"QZ_LinemenderInstall", L"not after InstallFiles (4000)"}}},
        {"SequencedAfterInstallFinalize",
         [](KitPackage& p) { p.sequence[2].second = 6601; },
         {{Level::Error, L"InstallExecuteSequence", L"QZ_LinemenderInstall", L"not before InstallFinalize (6600)"}}},
        {"WithoutInstallFilesAfterInstallInitialize",
         [](KitPackage& p) {
             p.sequence.erase(p.sequence.begin() + 1);
             p.sequence[1].second = 1400;
         },
         {{Level::Error, L"InstallExecuteSequence", L"QZ_LinemenderInstall", L"not after InstallInitialize (1500)"}}},
        {"ErrorRowsMissing",
         [](KitPackage& p) {
             p.errors = {4112, 4116};
         },
         {{Level::Error, L"Error", L"4158", L"the row is missing"},
          {Level::Error, L"Error", L"4159", L"the row is missing"}}},
        {"SetWithoutRules",
         [](KitPackage& p) { p.sets.push_back(KitSetRow(L"Spare", L"INSTALLDIR", 1)); },
         {{Level::Warning, L"QZ_LinemendSet", L"Spare", L"the set has no rules"}}},
        {"SetThatNeverApplies",
         [](KitPackage& p) { p.sets[0][5] = 4; },
         {{Level::Warning, L"QZ_LinemendSet", L"Cfg", L"the set never applies"}}},
        {"PropertyDefinedNowhere",
         [](KitPackage& p) { p.rules[0][2] = std::wstring(L"port=[NOPORT]"); },
         {{Level::Warning, L"QZ_Linemend", L"Cfg/1", L"[NOPORT] is defined nowhere in the package"}}},
        {"PropertySetByACustomActionIsDefined",
         [](KitPackage& p) {
             p.customActions.push_back({std::wstring(L"SetPort"), 51, std::wstring(L"NOPORT"), std::wstring(L"81")});
             p.rules[0][2] = std::wstring(L"port=[NOPORT]");
         },
         {{Level::Note, L"QZ_Linemend", L"Cfg/1", L"[NOPORT] is set only during an installation"}}},
        {"CreatesFileOutsideThePackagesDirectories",
         [](KitPackage& p) {
             p.SetProperty(L"FILESDIR", L"C:\\Data\\");
             p.sets[0] = KitSetRow(L"Cfg", L"FILESDIR", 1, L"local.ini");
             p.rules[0] = KitRuleRow(L"Cfg", L"[\\[]settings[\\]]", L"", 32, 1, 1);
         },
         {{Level::Warning, L"QZ_LinemendSet", L"Cfg", L"which is not one of the package's directories"}}},
        {"HiddenPropertyWithoutHideTarget",
         [](KitPackage& p) { SecretListedAs(p, L"OTHER; DBPASS"); },
         {kSecretReachesLog}},
        // Read as the DLL reads the list: blanks and tabs around a name are no part of it.
        {"HiddenListWithTabAfterSeparator",
         [](KitPackage& p) { SecretListedAs(p, L"OTHER;\tDBPASS"); },
         {kSecretReachesLog}},
        {"HiddenListWithBlanksAndTabsAround",
         [](KitPackage& p) { SecretListedAs(p, L";\t DBPASS\t ;;OTHER"); },
         {kSecretReachesLog}},
        {"HiddenListNamingALongerName", [](KitPackage& p) { SecretListedAs(p, L"DBPASSWORD;\tOTHER"); }, {}},
        {"HiddenPropertyWithHideTarget",
         [](KitPackage& p) {
             p.SetProperty(L"DBPASS", L"S3cr3t");
             p.SetProperty(L"MsiHiddenProperties", L"DBPASS");
             p.rules[0] = KitRuleRow(L"Cfg", L"password=x", L"password=[DBPASS]", 0, 1);
         },
         {}},
        {"FileReferenceNeedsAnInstallation",
         [](KitPackage& p) { p.rules[0][2] = std::wstring(L"path=[#AppIni]"); },
         {{Level::Note, L"QZ_Linemend", L"Cfg/1", L"[#AppIni] is known only during an installation"}}},
        {"DirectoryReferenceNeedsItsFolder",
         [](KitPackage& p) { p.rules[0][2] = std::wstring(L"dir=[INSTALLDIR]"); },
         {{Level::Note, L"QZ_Linemend", L"Cfg/1", L"give --dir INSTALLDIR=FOLDER"}}},
        {"EnvironmentReferenceNamesItsValueHere",
         [](KitPackage& p) { p.rules[0][2] = std::wstring(L"tmp=[%TEMP]"); },
         {{Level::Note, L"QZ_Linemend", L"Cfg/1", L"here it is \"C:\\Temp\""}}},
        {"RegexClassFormatsAway",
         [](KitPackage& p) { p.rules[0] = KitRuleRow(L"Cfg", L"port=[0-9]+", L"x", 1, 1); },
         {{Level::Warning, L"QZ_Linemend", L"Cfg/1", L"write [\\[] and [\\]] for brackets"}}},
        {"RulesSharingAnOrderAreNamedApart",
         [](KitPackage& p) {
             p.rules[0] = KitRuleRow(L"Cfg", L"port=80", L"port=81", 0, 1);
             p.rules.push_back(KitRuleRow(L"Cfg", L"port=(81", L"[NOPORT]", 1, 1));
             p.rules.push_back(KitRuleRow(L"Cfg", L"a", L"[NOPORT]", 0, 2));
             p.sets.push_back(KitSetRow(L"Two", L"INSTALLDIR", 1));
             p.rules.push_back(KitRuleRow(L"Two", L"b", L"[NOPORT]", 0, 1));
         },
         // The table checks and the engine's compile name the second rule of Order 1 alike.
         {{Level::Warning, L"QZ_Linemend", L"Cfg/1#2", L"[NOPORT] is defined nowhere"},
          {Level::Error, L"QZ_Linemend", L"Cfg/1#2", L"the regular expression is refused"},
          {Level::Warning, L"QZ_Linemend", L"Cfg/2", L"[NOPORT] is defined nowhere"},
          {Level::Warning, L"QZ_Linemend", L"Two/1", L"[NOPORT] is defined nowhere"}}},
        {"ReplacementOfAContentRuleIsIgnored",
         [](KitPackage& p) { p.rules[0] = KitRuleRow(L"Cfg", L"x=1", L"[NOPORT]", 64, 1, 1); },
         {}},
    };
    standin::SetEnvironmentValue(L"TEMP", L"C:\\Temp");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        KitPackage package;
        // Whole word: the kit's rule would otherwise find its own replacement (ReplacementChecks_test).
        package.rules[0][3] = 8;
        c.change(package);
        const std::wstring path = L"C:\\pkg\\case" + std::to_wstring(index++) + L".msi";
        MakeFolder(L"C:\\pkg");
        package.Save(session_, path);
        check::CheckRequest request;
        request.Package = path;
        const check::Report report = check::RunCheck(request);
        ASSERT_FALSE(report.Unreadable);
        std::vector<std::string> got;
        for (const check::Finding& finding : report.Findings) got.push_back(Describe(finding));
        EXPECT_EQ(report.Findings.size(), c.findings.size()) << ::testing::PrintToString(got);
        for (const Expected& expected : c.findings) {
            const bool found =
                std::any_of(report.Findings.begin(), report.Findings.end(), [&](const check::Finding& f) {
                    return f.Severity == expected.level && f.Table == expected.table && f.Row == expected.row &&
                           f.Reason.find(expected.reasonPart) != std::wstring::npos;
                });
            check::Finding wanted;
            wanted.Severity = expected.level;
            wanted.Table = expected.table;
            wanted.Row = expected.row;
            wanted.Reason = expected.reasonPart;
            EXPECT_TRUE(found) << "missing: " << Describe(wanted) << " in " << ::testing::PrintToString(got);
        }
        EXPECT_EQ(standin::OpenHandleCount(), 0);
    }
}

}  // namespace
}  // namespace linemender::testing
