// Without a sample to run on, a replace rule is run on its own replacement by the engine the
// installation uses: a rule that changes what it wrote edits the file again on every repair.
#include "Check.h"
#include "KitPackage.h"
#include "support/InstallerFixture.h"

namespace linemender::testing {
namespace {

using check::Level;

class ReplacementChecksTest : public InstallerTest {
protected:
    check::Report Check(const KitPackage& package, std::vector<std::pair<std::wstring, std::wstring>> folders = {}) {
        MakeFolder(L"C:\\pkg");
        package.Save(session_, L"C:\\pkg\\app.msi");
        check::CheckRequest request;
        request.Package = L"C:\\pkg\\app.msi";
        request.Folders = std::move(folders);
        return check::RunCheck(request);
    }
};

TEST_F(ReplacementChecksTest, RuleThatFindsItsOwnReplacementIsAWarning) {
    struct Case {
        const char* name;
        std::wstring find;
        std::wstring replace;
        int options;
        std::wstring change;  // what the warning says a second pass does; empty: no warning
    };
    const Case cases[] = {
        {"LiteralFromAProperty", L"port=80", L"port=[PORT]", 0, L"\"port=8080\" becomes \"port=808080\""},
        {"LiteralIgnoringCase", L"PORT=80", L"port=8080", 0, L"\"port=8080\" becomes \"port=808080\""},
        {"LiteralMatchingCase", L"PORT=80", L"port=8080", 2, L""},
        {"WholeWord", L"port=80", L"port=[PORT]", 8, L""},
        {"RegexWithoutLookahead", L"port=8\\d", L"port=8080", 1, L"\"port=8080\" becomes \"port=808080\""},
        {"RegexLookahead", L"port=80(?!\\d)", L"port=[PORT]", 1, L""},
        // Expanded, with its group empty: "port=8080" is what it writes at the start of a text.
        {"ExactLine", L"(^|\\n)port=80(?=\\r?\\n|$)", L"$1port=[PORT]", 257, L""},
        {"ExpandedFromTheLineStart", L"(^|\\n)k=1", L"$1k=12", 257, L"\"k=12\" becomes \"k=122\""},
        {"ReplacedByItself", L"port=80", L"port=80", 0, L""},
        {"Removal", L"port=80", L"", 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        KitPackage package;
        package.rules[0] = KitRuleRow(L"Cfg", c.find, c.replace, c.options, 1);
        const check::Report report = Check(package);
        if (c.change.empty()) {
            EXPECT_TRUE(report.Findings.empty()) << ::testing::PrintToString(report.Findings.at(0).Reason);
            continue;
        }
        ASSERT_EQ(report.Findings.size(), 1u);
        const check::Finding& finding = report.Findings[0];
        EXPECT_EQ(finding.Severity, Level::Warning);
        EXPECT_EQ(finding.Table, L"QZ_Linemend");
        EXPECT_EQ(finding.Row, L"Cfg/1");
        EXPECT_EQ(finding.Reason, L"its rules find what this rule writes again: a repair or reinstall would edit the "
                                  L"file again (" +
                                      c.change + L")");
        EXPECT_EQ(report.Status(), check::ExitStatus::Warnings);
    }
}

// The text a rule writes goes on through the rest of its set, then through the whole set again.
TEST_F(ReplacementChecksTest, RulesOfASetAreRunTogetherOnWhatEachWrites) {
    struct Case {
        const char* name;
        std::vector<Values> rules;
        std::vector<std::wstring> warned;  // the rules warned of
    };
    const Case cases[] = {
        // The second rule takes what the first writes on; a second pass finds neither.
        {"LaterRuleSettlesIt",
         {KitRuleRow(L"Cfg", L"port=80", L"port=8080", 8, 1), KitRuleRow(L"Cfg", L"8080", L"9090", 8, 2)},
         {}},
        // Remove the line wherever it stands, then add it at the end: the cookbook's idiom.
        {"RemoveThenAddAtTheEnd",
         {KitRuleRow(L"Cfg", L"(?:^|(?<=\n))k=1(?:\r?\n|$)", L"", 3, 1),
          KitRuleRow(L"Cfg", L"(?:\r?\n)?$", L"\r\nk=1\r\n", 17, 2)},
         {}},
        {"AddAtTheEndAlone", {KitRuleRow(L"Cfg", L"(?:\r?\n)?$", L"\r\nk=1\r\n", 17, 1)}, {L"Cfg/1"}},
        // What the first writes, the second grows on every pass.
        {"LaterRuleGrowsIt",
         {KitRuleRow(L"Cfg", L"a=1", L"a=2", 8, 1), KitRuleRow(L"Cfg", L"a=2", L"a=21", 0, 2)},
         {L"Cfg/1", L"Cfg/2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        KitPackage package;
        package.rules = c.rules;
        const check::Report report = Check(package);
        std::vector<std::wstring> warned;
        for (const check::Finding& finding : report.Findings) {
            if (finding.Severity == Level::Warning) warned.push_back(finding.Row);
        }
        EXPECT_EQ(warned, c.warned);
        EXPECT_EQ(report.Findings.size(), c.warned.size());
    }
}

// A set run on a sample is judged by what its run did; a set whose patterns need an
// installation's values is not judged by a guess.
TEST_F(ReplacementChecksTest, SetsRunOnASampleOrGuessedAreLeftToTheirRun) {
    MakeFolder(L"C:\\sample");
    WriteBytes(L"C:\\sample\\app.ini", "name=x\r\n");
    KitPackage package;  // port=80 -> port=[PORT]: finds its own replacement
    package.sets.push_back(KitSetRow(L"Later", L"INSTALLDIR", 1));
    package.rules.push_back(KitRuleRow(L"Later", L"path=", L"path=[#AppIni]", 0, 1));
    const check::Report report = Check(package, {{L"INSTALLDIR", L"C:\\sample"}});

    ASSERT_EQ(report.Findings.size(), 2u);
    EXPECT_EQ(report.Findings[0].Reason, L"[#AppIni] is known only during an installation; the set is not run");
    // The sample held no port=80: the run says so, and says nothing of a repair.
    EXPECT_EQ(report.Findings[1].Reason, L"the rule matched nowhere in this run");
}

}  // namespace
}  // namespace linemender::testing
