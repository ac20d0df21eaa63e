// The in-memory run on sample folders: what each file would become, the matches of each rule, the
// installer's error for a file that would fail, the repair check, and that nothing is written.
#include <algorithm>
#include <filesystem>

#include "Check.h"
#include "KitPackage.h"
#include "support/InstallerFixture.h"

namespace linemender::testing {
namespace {

using check::FileOutcome;
using check::Level;

constexpr wchar_t kPackage[] = L"C:\\pkg\\app.msi";
constexpr wchar_t kSample[] = L"C:\\sample";

class PreviewRunTest : public InstallerTest {
protected:
    check::Report Run(const KitPackage& package, bool uninstall = false, bool diff = false) {
        MakeFolder(L"C:\\pkg");
        MakeFolder(kSample);
        package.Save(session_, kPackage);
        check::CheckRequest request;
        request.Package = kPackage;
        request.Folders = {{L"INSTALLDIR", kSample}};
        request.Uninstall = uninstall;
        request.Diff = diff;
        check::Report report = check::RunCheck(request);
        EXPECT_EQ(standin::OpenHandleCount(), 0);
        EXPECT_EQ(standin::OpenFileHandleCount(), 0);
        return report;
    }

    static const check::SetRun& RunOf(const check::Report& report, const std::wstring& key) {
        const auto found = std::find_if(report.Runs.begin(), report.Runs.end(),
                                        [&](const check::SetRun& run) { return run.Key == key; });
        EXPECT_NE(found, report.Runs.end());
        return *found;
    }

    static std::vector<const check::Finding*> FindingsAt(const check::Report& report, Level level) {
        std::vector<const check::Finding*> found;
        for (const check::Finding& finding : report.Findings) {
            if (finding.Severity == level) found.push_back(&finding);
        }
        return found;
    }
};

TEST_F(PreviewRunTest, ChangedFileCountsMatchesAndNothingIsWritten) {
    const std::string bytes = "port=80\r\nname=x\r\nport=80\r\n";
    WriteBytes(L"C:\\sample\\app.ini", bytes);
    WriteBytes(L"C:\\sample\\other.txt", "port=80\r\n");
    const auto host = standin::HostPath(L"C:\\sample\\app.ini");
    const auto written = std::filesystem::last_write_time(host);
    KitPackage package;
    package.rules.push_back(KitRuleRow(L"Cfg", L"name=x", L"name=y", 0, 2));

    const check::Report report = Run(package);

    const check::SetRun& run = RunOf(report, L"Cfg");
    ASSERT_TRUE(run.Ran);
    EXPECT_EQ(run.Folder, L"C:\\sample\\");
    ASSERT_EQ(run.Files.size(), 1u);  // *.ini only
    const check::FileResult& file = run.Files[0];
    EXPECT_EQ(file.Path, L"C:\\sample\\app.ini");
    EXPECT_EQ(file.Outcome, FileOutcome::Changed);
    EXPECT_EQ(check::EncodingName(file.Encoding), L"ANSI");
    ASSERT_EQ(file.Matches.size(), 2u);
    EXPECT_EQ(file.Matches[0].Rule, L"Cfg/1");
    EXPECT_EQ(file.Matches[0].Count, 2u);
    EXPECT_EQ(file.Matches[1].Rule, L"Cfg/2");
    EXPECT_EQ(file.Matches[1].Count, 1u);
    EXPECT_EQ(ReadBytes(L"C:\\sample\\app.ini"), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(host), written);
    EXPECT_FALSE(Exists(L"C:\\sample\\app.ini.back"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(standin::HostPath(kSample)),
                            std::filesystem::directory_iterator()),
              2);
    EXPECT_FALSE(standin::RegistryKeyExists(L"Software\\Norvane\\Setwright\\Linemender Config"));
}

TEST_F(PreviewRunTest, LiteralRuleWhoseReplacementHoldsItsFindTextWarnsOfTheRepair) {
    WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n");
    const check::Report report = Run(KitPackage());

    const auto warnings = FindingsAt(report, Level::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]->Table, L"QZ_Linemend");
    EXPECT_EQ(warnings[0]->Row, L"Cfg/1");
    EXPECT_EQ(warnings[0]->File, L"C:\\sample\\app.ini");
    ASSERT_TRUE(warnings[0]->HasChange);
    EXPECT_EQ(warnings[0]->Change.Before, L"port=8080");
    EXPECT_EQ(warnings[0]->Change.After, L"port=808080");
    EXPECT_EQ(report.Status(), check::ExitStatus::Warnings);
}

TEST_F(PreviewRunTest, IdempotentRulesPassTheRepairCheck) {
    struct Case {
        const char* name;
        std::wstring find;
        std::wstring replace;
        int options;
    };
    // The three fixes the README gives for a rule a repair would apply again.
    const Case cases[] = {
        {"WholeWord", L"port=80", L"port=[PORT]", 8},
        {"Lookahead", L"port=80(?!\\d)", L"port=[PORT]", 1},
        {"ExactLine", L"(^|\n)port=80(?=\r?\n|$)", L"$1port=[PORT]", 257},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        WriteBytes(L"C:\\sample\\app.ini", "port=80\r\nx=1\r\nport=80");
        KitPackage package;
        package.rules[0] = KitRuleRow(L"Cfg", c.find, c.replace, c.options, 1);
        const check::Report report = Run(package);
        const check::FileResult& file = RunOf(report, L"Cfg").Files.at(0);
        EXPECT_EQ(file.Outcome, FileOutcome::Changed);
        EXPECT_EQ(file.Matches.at(0).Count, 2u);
        EXPECT_TRUE(report.Findings.empty());
        EXPECT_EQ(report.Status(), check::ExitStatus::Clean);
    }
}

TEST_F(PreviewRunTest, AppendingContentRuleWarnsOfTheRepair) {
    WriteBytes(L"C:\\sample\\app.ini", "a=1\r\n");
    KitPackage package;
    package.rules[0] = KitRuleRow(L"Cfg", L"b=2\r\n", L"", 64, 1, 1);
    const check::Report report = Run(package);

    const check::FileResult& file = RunOf(report, L"Cfg").Files.at(0);
    ASSERT_EQ(file.Matches.size(), 1u);
    EXPECT_TRUE(file.Matches[0].Content);
    EXPECT_EQ(file.Matches[0].Count, 1u);
    const auto warnings = FindingsAt(report, Level::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]->Change.Before, L"");
    EXPECT_EQ(warnings[0]->Change.After, L"b=2");
    EXPECT_EQ(warnings[0]->Reason, L"a repair or reinstall would edit C:\\sample\\app.ini again: it adds \"b=2\"");
}

// An appended block that opens with an empty line: the finding shows the block, not the empty line.
TEST_F(PreviewRunTest, AppendedBlockShowsItsTextInTheRepairWarning) {
    WriteBytes(L"C:\\sample\\app.ini", "a=1\r\n");
    KitPackage package;
    package.rules[0] = KitRuleRow(L"Cfg", L"\r\n[\\[]extra[\\]]\r\nb=2\r\n", L"", 64, 1, 1);
    const check::Report report = Run(package);

    const auto warnings = FindingsAt(report, Level::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]->Reason,
              L"a repair or reinstall would edit C:\\sample\\app.ini again: it adds \"\\n[extra]\\nb=2\"");
}

TEST_F(PreviewRunTest, RulesThatRemoveALineThenAppendItPassTheRepairCheck) {
    // The second pass removes the line and appends it again: the text ends as the first pass left
    // it, so a repair writes nothing.
    WriteBytes(L"C:\\sample\\app.ini", "a=1\r\n");
    KitPackage package;
    package.rules[0] = KitRuleRow(L"Cfg", L"(^|\n)b=2\r\n", L"$1", 257, 1);
    package.rules.push_back(KitRuleRow(L"Cfg", L"b=2\r\n", L"", 64, 2, 1));
    const check::Report report = Run(package);

    const check::FileResult& file = RunOf(report, L"Cfg").Files.at(0);
    EXPECT_EQ(file.Outcome, FileOutcome::Changed);
    // The removal matched nowhere on this sample while the append changed it: a note, no warning.
    EXPECT_TRUE(FindingsAt(report, Level::Warning).empty());
    const auto notes = FindingsAt(report, Level::Note);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->Row, L"Cfg/1");
    EXPECT_EQ(notes[0]->Reason,
              L"the rule matched nowhere in this run, where other rules of its set changed the files");
    EXPECT_EQ(report.Status(), check::ExitStatus::Clean);
}

TEST_F(PreviewRunTest, SecondPassThatEndsWithOtherTextNamesEveryRuleThatChangedIt) {
    WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n");
    KitPackage package;
    package.rules.push_back(KitRuleRow(L"Cfg", L"x=1\r\n", L"", 64, 2, 1));
    const check::Report report = Run(package);

    const auto warnings = FindingsAt(report, Level::Warning);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0]->Row, L"Cfg/1");
    EXPECT_EQ(warnings[0]->Change.After.substr(0, 11), L"port=808080");
    EXPECT_EQ(warnings[1]->Row, L"Cfg/2");
}

TEST_F(PreviewRunTest, CreatingSetReportsTheFileItWouldMakeAndMakesNone) {
    KitPackage package;
    package.sets[0] = KitSetRow(L"Cfg", L"INSTALLDIR", 1, L"local.ini");
    package.rules[0] = KitRuleRow(L"Cfg", L"[\\[]settings[\\]]\r\n", L"", 32, 1, 2);
    const check::Report report = Run(package, false, true);

    const check::FileResult& file = RunOf(report, L"Cfg").Files.at(0);
    EXPECT_EQ(file.Path, L"C:\\sample\\local.ini");
    EXPECT_EQ(file.Outcome, FileOutcome::Created);
    EXPECT_EQ(check::EncodingName(file.Encoding), L"UTF-16 LE with mark");
    EXPECT_EQ(file.Diff, "--- C:\\sample\\local.ini\tmissing\n"
                         "+++ C:\\sample\\local.ini\tUTF-16 LE with mark, created\n"
                         "@@ -0,0 +1 @@\n"
                         "+[settings]\r\n");
    EXPECT_FALSE(Exists(L"C:\\sample\\local.ini"));
    // A second run finds the file there and leaves it: creating is idempotent.
    EXPECT_TRUE(report.Findings.empty());
}

TEST_F(PreviewRunTest, FileThatWouldFailReportsTheInstallersErrorAndText) {
    struct Case {
        const char* name;
        std::function<void(KitPackage&)> change;
        std::function<void()> prepare;
        int number;
        std::wstring table;
        std::wstring row;
        std::wstring path;
    };
    const Case cases[] = {
        {"Unreadable", [](KitPackage&) {},
         [] { standin::FailCallsOn("CreateFileW", L"C:\\sample\\app.ini", ERROR_SHARING_VIOLATION); }, 4112,
         L"QZ_LinemendSet", L"Cfg", L"C:\\sample\\app.ini"},
        // "b" by its code, not as a literal: a text without a literal the pattern shows is ruled
        // out before the engine reads it.
        {"RuleFails", [](KitPackage& p) { p.rules[0] = KitRuleRow(L"Cfg", L"(a*)*\\x62", L"x", 1, 1); }, [] {}, 4159,
         L"QZ_Linemend", L"Cfg/1", L"C:\\sample\\app.ini"},
        {"NameNoFileMayHave",
         [](KitPackage& p) {
             p.sets[0] = KitSetRow(L"Cfg", L"INSTALLDIR", 1, L"a|b.ini");
             p.rules[0] = KitRuleRow(L"Cfg", L"x", L"", 32, 1, 1);
         },
         [] {}, 4158, L"QZ_LinemendSet", L"Cfg", L"C:\\sample\\a|b.ini"},
        // Its open finds it cannot be written, as the configuration's does.
        {"ReadOnly", [](KitPackage&) {}, [] { SetFileAttributesW(L"C:\\sample\\app.ini", FILE_ATTRIBUTE_READONLY); },
         4116, L"QZ_LinemendSet", L"Cfg", L"C:\\sample\\app.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        standin::ClearFaults();
        WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n" + std::string(40, 'a') + "\r\n");
        KitPackage package;
        c.change(package);
        c.prepare();
        const check::Report report = Run(package);
        standin::ClearFaults();
        SetFileAttributesW(L"C:\\sample\\app.ini", FILE_ATTRIBUTE_NORMAL);

        const check::FileResult& file = RunOf(report, L"Cfg").Files.at(0);
        EXPECT_EQ(file.Outcome, FileOutcome::Failed);
        EXPECT_EQ(file.ErrorNumber, c.number);
        std::wstring text = KitErrorText(c.number);
        text.replace(text.find(L"[2]"), 3, c.path);
        EXPECT_EQ(file.ErrorText, text);
        const auto errors = FindingsAt(report, Level::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0]->Table, c.table);
        EXPECT_EQ(errors[0]->Row, c.row);
        EXPECT_NE(errors[0]->Reason.find(text), std::wstring::npos);
        // A rule that never got to the file did not match nowhere: the error says it all.
        EXPECT_EQ(report.Count(Level::Warning), 0u);
        EXPECT_EQ(report.Status(), check::ExitStatus::Errors);
    }
}

// Nothing is written, yet the second set edits what the first left, as in an installation.
TEST_F(PreviewRunTest, LaterSetFindsTheFileAsAnEarlierSetLeftIt) {
    WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n");
    KitPackage package;
    package.rules[0] = KitRuleRow(L"Cfg", L"port=80", L"port=[PORT]", 8, 1);
    package.sets.push_back(KitSetRow(L"Again", L"INSTALLDIR", 1, L"APP.INI"));
    package.rules.push_back(KitRuleRow(L"Again", L"port=8080", L"port=9090", 8, 1));
    const check::Report report = Run(package, false, true);

    const check::FileResult& first = RunOf(report, L"Cfg").Files.at(0);
    EXPECT_EQ(first.Outcome, FileOutcome::Changed);
    EXPECT_EQ(first.Bytes, "port=8080\r\n");
    const check::FileResult& second = RunOf(report, L"Again").Files.at(0);
    EXPECT_EQ(second.Outcome, FileOutcome::Changed);
    EXPECT_EQ(second.Matches.at(0).Count, 1u);
    EXPECT_EQ(second.Bytes, "port=9090\r\n");
    EXPECT_NE(second.Diff.find("-port=8080\r\n+port=9090"), std::string::npos) << second.Diff;
    EXPECT_EQ(ReadBytes(L"C:\\sample\\app.ini"), "port=80\r\n");
    EXPECT_TRUE(report.Findings.empty());
}

// A folder that is not full once formatted is refused before any search, and so is one reached
// only through a link of an ordinary user, by the configuration and by its preview.
TEST_F(PreviewRunTest, SetWhoseFolderIsRefusedIsAnErrorOfTheSet) {
    struct Case {
        const char* name;
        std::wstring folder;
        std::wstring reason;  // after "the set would not run: its folder <folder> "
    };
    const Case cases[] = {
        {"not full", L"sample", L"is not a full path"},
        {"through a user's link", L"C:\\linked\\",
         L"is reached only through a link that is not trusted or a name that is no folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n");
        standin::MakeLink(L"C:\\linked", L"C:\\sample", standin::LinkKind::Junction, standin::Owner::User);
        KitPackage package;
        package.SetProperty(L"QZ_TEST_LINEMEND_DIRECTORY", c.folder);
        const int searches = standin::CallCount("FindFirstFileW");
        const check::Report report = Run(package);

        const check::SetRun& run = RunOf(report, L"Cfg");
        const std::wstring text = L"Could not read the file " + c.folder + L", so it was not updated.";
        EXPECT_TRUE(run.Ran);
        EXPECT_TRUE(run.Refused);
        EXPECT_EQ(run.ErrorNumber, 4112);
        EXPECT_EQ(run.ErrorText, text);
        EXPECT_TRUE(run.Files.empty());
        EXPECT_EQ(standin::CallCount("FindFirstFileW"), searches);
        const auto errors = FindingsAt(report, Level::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0]->Table, L"QZ_LinemendSet");
        EXPECT_EQ(errors[0]->Row, L"Cfg");
        EXPECT_EQ(errors[0]->Reason,
                  L"the set would not run: its folder " + c.folder + L" " + c.reason + L", error 4112: " + text);
        EXPECT_EQ(ReadBytes(L"C:\\sample\\app.ini"), "port=80\r\n");
    }
}

// Matching nowhere is a warning, unless another rule of the set changed the file the rule ran
// on: then it is most often the removing half of a remove-then-append pair, and a note.
TEST_F(PreviewRunTest, RuleThatMatchedNowhereIsAWarningUnlessItsSetChangedTheFile) {
    struct Case {
        const char* name;
        std::vector<Values> rules;
        Level level;
        std::wstring reason;
    };
    const std::wstring alone = L"the rule matched nowhere in this run";
    const std::wstring paired = L"the rule matched nowhere in this run, where other rules of its set changed the files";
    const Case cases[] = {
        {"Alone", {KitRuleRow(L"Cfg", L"port=80", L"port=90", 8, 1)}, Level::Warning, alone},
        {"NeighbourMatchedButChangedNothing",
         {KitRuleRow(L"Cfg", L"port=80", L"port=90", 8, 1), KitRuleRow(L"Cfg", L"81", L"81", 8, 2)},
         Level::Warning,
         alone},
        {"ReplaceRuleChangedTheFile",
         {KitRuleRow(L"Cfg", L"port=80", L"port=90", 8, 1), KitRuleRow(L"Cfg", L"81", L"82", 8, 2)},
         Level::Note,
         paired},
        {"AppendChangedTheFile",
         {KitRuleRow(L"Cfg", L"(^|\n)b=2\r\n", L"$1", 257, 1), KitRuleRow(L"Cfg", L"b=2\r\n", L"", 64, 2, 1)},
         Level::Note,
         paired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        WriteBytes(L"C:\\sample\\app.ini", "port=81\r\n");
        KitPackage package;
        package.rules = c.rules;
        const check::Report report = Run(package);

        ASSERT_EQ(report.Findings.size(), 1u);
        EXPECT_EQ(report.Findings[0].Severity, c.level);
        EXPECT_EQ(report.Findings[0].Row, L"Cfg/1");
        EXPECT_EQ(report.Findings[0].Reason, c.reason);
    }
}

TEST_F(PreviewRunTest, RulesSharingAnOrderAreCountedAndNamedApart) {
    WriteBytes(L"C:\\sample\\app.ini", "port=80\r\nname=x\r\n");
    KitPackage package;
    package.rules[0] = KitRuleRow(L"Cfg", L"port=80", L"port=81", 8, 1);
    package.rules.push_back(KitRuleRow(L"Cfg", L"host=a", L"host=b", 8, 1));
    package.rules.push_back(KitRuleRow(L"Cfg", L"name=x", L"name=y", 8, 2));
    const check::Report report = Run(package);

    const check::FileResult& file = RunOf(report, L"Cfg").Files.at(0);
    ASSERT_EQ(file.Matches.size(), 3u);
    EXPECT_EQ(file.Matches[0].Rule, L"Cfg/1#1");
    EXPECT_EQ(file.Matches[0].Count, 1u);
    EXPECT_EQ(file.Matches[1].Rule, L"Cfg/1#2");
    EXPECT_EQ(file.Matches[1].Count, 0u);
    EXPECT_EQ(file.Matches[2].Rule, L"Cfg/2");
    // The rule that matched nowhere is not hidden by the one of its Order that matched; the
    // others changed the file, so it is a note.
    EXPECT_TRUE(FindingsAt(report, Level::Warning).empty());
    const auto notes = FindingsAt(report, Level::Note);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->Row, L"Cfg/1#2");
    EXPECT_EQ(notes[0]->Reason.substr(0, 36), L"the rule matched nowhere in this run");
}

TEST_F(PreviewRunTest, RulesOfASetThatFindsNoFileMatchedNowhere) {
    WriteBytes(L"C:\\sample\\app.txt", "port=80\r\n");
    const check::Report report = Run(KitPackage());
    EXPECT_TRUE(RunOf(report, L"Cfg").Files.empty());
    const auto warnings = FindingsAt(report, Level::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]->Reason, L"the rule matched nowhere in this run");
}

TEST_F(PreviewRunTest, ModeSelectsTheSetsAndOnlySetsWithAFolderRun) {
    WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n");
    KitPackage package;
    package.rules[0] = KitRuleRow(L"Cfg", L"port=80", L"port=81", 8, 1);
    package.sets.push_back(KitSetRow(L"Gone", L"INSTALLDIR", 2));
    package.rules.push_back(KitRuleRow(L"Gone", L"port=80", L"port=0", 8, 1));
    package.SetProperty(L"DATADIR", L"C:\\Data\\");
    package.sets.push_back(KitSetRow(L"Data", L"DATADIR", 3));
    package.rules.push_back(KitRuleRow(L"Data", L"a", L"b", 8, 1));

    const check::Report install = Run(package);
    EXPECT_TRUE(RunOf(install, L"Cfg").Ran);
    EXPECT_FALSE(RunOf(install, L"Gone").Selected);
    EXPECT_TRUE(RunOf(install, L"Data").Selected);
    EXPECT_FALSE(RunOf(install, L"Data").Ran);
    EXPECT_EQ(RunOf(install, L"Data").NotRunReason, L"no sample folder: give --dir DATADIR=FOLDER");

    StartNewSession();
    const check::Report uninstall = Run(package, true);
    EXPECT_FALSE(RunOf(uninstall, L"Cfg").Selected);
    ASSERT_TRUE(RunOf(uninstall, L"Gone").Ran);
    EXPECT_EQ(RunOf(uninstall, L"Gone").Files.at(0).Matches.at(0).Count, 1u);
}

TEST_F(PreviewRunTest, SetNeedingAnInstallationsValuesIsNotRun) {
    WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n");
    KitPackage package;
    package.rules[0] = KitRuleRow(L"Cfg", L"path=", L"path=[#AppIni]", 0, 1);
    const check::Report report = Run(package);

    EXPECT_FALSE(RunOf(report, L"Cfg").Ran);
    EXPECT_EQ(RunOf(report, L"Cfg").NotRunReason,
              L"its rules need values known only during an installation (see the notes)");
    EXPECT_EQ(report.Count(Level::Note), 1u);
    EXPECT_EQ(report.Status(), check::ExitStatus::Clean);
}

TEST_F(PreviewRunTest, DiffNamesTheEncodingAndShowsTheDecodedText) {
    // UTF-16 LE with mark: "a=1\r\nport=80\r\n"
    std::string bytes = "\xFF\xFE";
    for (const char c : std::string("a=1\r\nport=80\r\n")) bytes += std::string{c, '\0'};
    WriteBytes(L"C:\\sample\\app.ini", bytes);
    KitPackage package;
    package.rules[0] = KitRuleRow(L"Cfg", L"port=80", L"port=81", 8, 1);
    const check::Report report = Run(package, false, true);

    EXPECT_EQ(RunOf(report, L"Cfg").Files.at(0).Diff, "--- C:\\sample\\app.ini\tUTF-16 LE with mark\n"
                                                      "+++ C:\\sample\\app.ini\tUTF-16 LE with mark, after the rules\n"
                                                      "@@ -1,2 +1,2 @@\n"
                                                      " a=1\r\n"
                                                      "-port=80\r\n"
                                                      "+port=81\r\n");
    EXPECT_EQ(ReadBytes(L"C:\\sample\\app.ini"), bytes);
}

}  // namespace
}  // namespace linemender::testing
