// An exact FileName is held to the files the package installs into the set's directory.
#include "Check.h"
#include "KitPackage.h"
#include "support/InstallerFixture.h"

namespace linemender::testing {
namespace {

class InstalledFilesTest : public InstallerTest {};

// A row with an empty warning expects a report with no findings at all, so the package the kit
// builds by default must pass the check unremarked. Otherwise those rows would fail for reasons
// that have nothing to do with file names.
TEST_F(InstalledFilesTest, ExactFileNameTheDirectoryDoesNotInstallIsAWarning) {
    struct Case {
        const char* name;
        std::wstring fileName;
        std::vector<std::pair<std::wstring, std::wstring>> files;
        int contentOptions;    // of the set's one rule: 0 a replace rule, 32 a file the set creates
        std::wstring warning;  // empty: no finding
    };
    // MainComp lies in INSTALLDIR and DataComp in DATADIR, so the warnings below list the first
    // two files and leave out data.ini. They show the long name after the bar, app settings.ini,
    // while the ShortName row has the part before the bar accepted as well.
    const std::vector<std::pair<std::wstring, std::wstring>> installed = {{L"APP~1.INI|app settings.ini", L"MainComp"},
                                                                          {L"readme.txt", L"MainComp"},
                                                                          {L"data.ini", L"DataComp"}};
    // The silent rows cover a match by long or short name in either case, a wildcard, a name with
    // a folder part, a file the set creates itself, and a directory with no installed file to
    // compare with.
    const Case cases[] = {
        {"Typo", L"app settings.inii", installed, 0,
         L"FileName \"app settings.inii\" names no file the package installs into INSTALLDIR (app settings.ini, "
         L"readme.txt): the set finds it only where something else puts it there"},
        {"InstalledThere", L"app settings.ini", installed, 0, L""},
        {"OtherCase", L"APP SETTINGS.INI", installed, 0, L""},
        {"ShortName", L"app~1.ini", installed, 0, L""},
        // Installed, but into another directory.
        {"InstalledElsewhere", L"data.ini", installed, 0,
         L"FileName \"data.ini\" names no file the package installs into INSTALLDIR (app settings.ini, readme.txt): "
         L"the set finds it only where something else puts it there"},
        {"Wildcard", L"*.inii", installed, 0, L""},
        {"FolderPart", L"conf\\app.ini", installed, 0, L""},
        {"SetCreatesTheFile", L"local.ini", installed, 32, L""},
        {"DirectoryInstallsNothing", L"app.inii", {{L"data.ini", L"DataComp"}}, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Save adds its tables to the session's database, so a case must not start from the tables
        // and rows the previous one left there.
        StartNewSession();
        // DataComp needs its entry in componentDirectories: without one, Save would place it in
        // INSTALLDIR and data.ini would count as installed there.
        KitPackage package;
        package.components.push_back(L"DataComp");
        package.componentDirectories[L"DataComp"] = L"DATADIR";
        package.directories.push_back(L"DATADIR");
        package.files = c.files;
        package.sets[0] = KitSetRow(L"Cfg", L"INSTALLDIR", 1, c.fileName);
        package.rules[0] = c.contentOptions == 0 ? KitRuleRow(L"Cfg", L"port=80", L"port=81", 8, 1)
                                                 : KitRuleRow(L"Cfg", L"x=1", L"", c.contentOptions, 1, 1);
        MakeFolder(L"C:\\pkg");
        package.Save(session_, L"C:\\pkg\\app.msi");
        check::CheckRequest request;
        request.Package = L"C:\\pkg\\app.msi";
        const check::Report report = check::RunCheck(request);

        if (c.warning.empty()) {
            // The streamed message is evaluated only when the expectation fails, so at(0) is not
            // reached on an empty list.
            EXPECT_TRUE(report.Findings.empty()) << ::testing::PrintToString(report.Findings.at(0).Reason);
            continue;
        }
        // Stops the test before Findings[0] is read from an empty list. It leaves the whole
        // function, so later cases do not run after a failure here.
        ASSERT_EQ(report.Findings.size(), 1u);
        EXPECT_EQ(report.Findings[0].Severity, check::Level::Warning);
        EXPECT_EQ(report.Findings[0].Table, L"QZ_LinemendSet");
        EXPECT_EQ(report.Findings[0].Row, L"Cfg");
        EXPECT_EQ(report.Findings[0].Reason, c.warning);
    }
}

}  // namespace
}  // namespace linemender::testing
