// linemend's command line: what each invocation prints and the status it ends with.
#include "CommandLine.h"

#include <nlohmann/json.hpp>

#include "KitPackage.h"
#include "support/InstallerFixture.h"

namespace linemender::testing {
namespace {

class CommandLineTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        MakeFolder(L"C:\\pkg");
        MakeFolder(L"C:\\sample");
        WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n");
    }

    void Save(const KitPackage& package) { package.Save(session_, L"C:\\pkg\\app.msi"); }

    static check::ToolResult Linemend(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "linemend");
        return check::RunLinemend(arguments);
    }
};

TEST_F(CommandLineTest, StatusSaysCleanWarningsErrorsUnreadableOrUsage) {
    KitPackage idempotent;
    idempotent.rules[0] = KitRuleRow(L"Cfg", L"port=80", L"port=[PORT]", 8, 1);
    KitPackage broken;
    broken.errors = {4112};
    struct Case {
        const char* name;
        const KitPackage* package;
        std::vector<std::string> arguments;
        int status;
    };
    const KitPackage kit;
    const Case cases[] = {
        {"CleanTables", &idempotent, {"check", "C:\\pkg\\app.msi"}, 0},
        {"ReplacementFindsItself", &kit, {"check", "C:\\pkg\\app.msi"}, 1},
        {"CleanRun", &idempotent, {"check", "C:\\pkg\\app.msi", "--dir", "INSTALLDIR=C:\\sample"}, 0},
        {"RepairWarning", &kit, {"check", "C:\\pkg\\app.msi", "--dir", "INSTALLDIR=C:\\sample"}, 1},
        {"Errors", &broken, {"check", "C:\\pkg\\app.msi"}, 2},
        {"MissingPackage", &kit, {"check", "C:\\pkg\\none.msi"}, 3},
        {"MissingFolder", &kit, {"check", "C:\\pkg\\app.msi", "--dir", "INSTALLDIR=C:\\nowhere"}, 3},
        {"FolderWithoutKey", &kit, {"check", "C:\\pkg\\app.msi", "--dir", "C:\\sample"}, 4},
        {"BothModes", &kit, {"check", "C:\\pkg\\app.msi", "--install", "--uninstall"}, 4},
        {"NoPackage", &kit, {"check"}, 4},
        {"NoCommand", &kit, {}, 4},
        {"Help", &kit, {"check", "--help"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        Save(*c.package);
        EXPECT_EQ(Linemend(c.arguments).Status, c.status);
    }
}

TEST_F(CommandLineTest, PropertiesOnTheCommandLineComeAfterThePropertyTable) {
    Save(KitPackage());
    const check::ToolResult result =
        Linemend({"check", "C:\\pkg\\app.msi", "--dir", "INSTALLDIR=C:\\sample", "--prop", "PORT=8081", "--diff"});
    EXPECT_NE(result.Out.find("+port=8081\r\n"), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("\"port=8081\" becomes \"port=808181\""), std::string::npos) << result.Out;
}

TEST_F(CommandLineTest, RelativeFoldersAreTakenFromTheCurrentFolder) {
    Save(KitPackage());
    standin::SetCurrentFolder(L"C:\\");
    const check::ToolResult result = Linemend({"check", "pkg\\app.msi", "--dir", "INSTALLDIR=sample", "--json"});
    const nlohmann::json document = nlohmann::json::parse(result.Out);
    EXPECT_EQ(document["package"], "C:\\pkg\\app.msi");
    EXPECT_EQ(document["sets"][0]["folder"], "C:\\sample\\");
    EXPECT_EQ(document["sets"][0]["files"][0]["path"], "C:\\sample\\app.ini");
}

TEST_F(CommandLineTest, JsonIsOneDocumentOfTheReport) {
    KitPackage package;
    package.errors = {4112, 4116, 4158};
    Save(package);
    const check::ToolResult result =
        Linemend({"check", "C:\\pkg\\app.msi", "--dir", "INSTALLDIR=C:\\sample", "--json", "--diff"});
    ASSERT_EQ(result.Status, 2);
    const nlohmann::json document = nlohmann::json::parse(result.Out);
    EXPECT_EQ(document["mode"], "install");
    EXPECT_EQ(document["status"], 2);
    EXPECT_EQ(document["counts"]["errors"], 1);
    EXPECT_EQ(document["counts"]["warnings"], 1);
    EXPECT_EQ(document["findings"][0]["table"], "Error");
    EXPECT_EQ(document["findings"][0]["row"], "4159");
    EXPECT_EQ(document["findings"][1]["change"]["after"], "port=808080");
    const nlohmann::json& file = document["sets"][0]["files"][0];
    EXPECT_EQ(file["result"], "changed");
    EXPECT_EQ(file["encoding"], "ANSI");
    EXPECT_EQ(file["rules"][0]["matches"], 1);
    EXPECT_EQ(file["diff"],
              "--- C:\\sample\\app.ini\tANSI\n+++ C:\\sample\\app.ini\tANSI, after the rules\n@@ -1 +1 @@\n"
              "-port=80\r\n+port=8080\r\n");
}

TEST_F(CommandLineTest, RulesSharingAnOrderHaveNamesOfTheirOwnInTextAndJson) {
    KitPackage package;
    package.rules[0] = KitRuleRow(L"Cfg", L"port=80", L"port=81", 8, 1);
    package.rules.push_back(KitRuleRow(L"Cfg", L"name=x", L"name=y", 8, 1));
    package.rules.push_back(KitRuleRow(L"Cfg", L"81", L"82", 8, 2));
    Save(package);
    const std::vector<std::string> arguments{"check", "C:\\pkg\\app.msi", "--dir", "INSTALLDIR=C:\\sample"};

    const check::ToolResult text = Linemend(arguments);
    EXPECT_NE(text.Out.find(
                  "set Cfg\n"
                  "  note: QZ_Linemend Cfg/1#2: the rule matched nowhere in this run, where other rules of its set "
                  "changed the files\n"
                  "  file C:\\sample\\app.ini: changed (ANSI); Cfg/1#1 1 match, Cfg/1#2 0 matches, "
                  "Cfg/2 1 match\n"),
              std::string::npos)
        << text.Out;

    std::vector<std::string> withJson = arguments;
    withJson.push_back("--json");
    const nlohmann::json document = nlohmann::json::parse(Linemend(withJson).Out);
    ASSERT_EQ(document["findings"].size(), 1u);
    EXPECT_EQ(document["findings"][0]["row"], "Cfg/1#2");
    const nlohmann::json& rules = document["sets"][0]["files"][0]["rules"];
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0]["rule"], "Cfg/1#1");
    EXPECT_EQ(rules[1]["rule"], "Cfg/1#2");
    EXPECT_EQ(rules[1]["matches"], 0);
    EXPECT_EQ(rules[2]["rule"], "Cfg/2");
}

TEST_F(CommandLineTest, DirKeyThePackageDoesNotKnowRunsNothingAndEndsWithItsOwnStatus) {
    KitPackage package;
    package.rules[0] = KitRuleRow(L"Cfg", L"port=80", L"port=[PORT]", 8, 1);
    package.SetProperty(L"DATAFOLDER", L"C:\\data\\");
    package.sets.push_back(KitSetRow(L"Data", L"DATAFOLDER", 1));
    package.rules.push_back(KitRuleRow(L"Data", L"port=80", L"port=[PORT]", 8, 1));
    Save(package);
    // The sets' keys first, in row order, then the Directory table's others.
    const std::string knows = "it knows: INSTALLDIR, DATAFOLDER, TARGETDIR";
    const std::string unknown = "names no directory of the package and no set's Directory (keys are case-sensitive); ";
    struct Case {
        const char* name;
        std::vector<std::string> dirs;
        int status;
        std::string error;  // the one error line, for a refused key
    };
    const Case cases[] = {
        {"UnknownKey", {"NOSUCHKEY=C:\\sample"}, 5, "--dir NOSUCHKEY " + unknown + knows},
        {"CaseMismatch",
         {"installdir=C:\\sample"},
         5,
         "--dir installdir " + unknown + knows + "; did you mean INSTALLDIR?"},
        {"UnknownBesideKnown",
         {"INSTALLDIR=C:\\sample", "NOSUCHKEY=C:\\sample"},
         5,
         "--dir NOSUCHKEY " + unknown + knows},
        {"DirectoryKeyNoSetUses", {"TARGETDIR=C:\\sample"}, 0, ""},
        {"SetsDirectoryKey", {"INSTALLDIR=C:\\sample"}, 0, ""},
        {"SetsPropertyKey", {"DATAFOLDER=C:\\sample"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"check", "C:\\pkg\\app.msi"};
        for (const std::string& dir : c.dirs) arguments.insert(arguments.end(), {"--dir", dir});
        const check::ToolResult text = Linemend(arguments);
        arguments.push_back("--json");
        const check::ToolResult json = Linemend(arguments);
        const nlohmann::json document = nlohmann::json::parse(json.Out);
        EXPECT_EQ(text.Status, c.status) << text.Out;
        EXPECT_EQ(json.Status, c.status);
        EXPECT_EQ(document["status"], c.status);
        if (c.error.empty()) {
            EXPECT_EQ(text.Out.find("names no directory"), std::string::npos) << text.Out;
            EXPECT_EQ(document["sets"].size(), 2u);
            continue;
        }
        EXPECT_NE(text.Out.find("\npackage\n  error: " + c.error + "\n\n1 error, 0 warnings, 0 notes\n"),
                  std::string::npos)
            << text.Out;
        ASSERT_EQ(document["findings"].size(), 1u);
        EXPECT_EQ(document["findings"][0]["level"], "error");
        EXPECT_EQ(document["findings"][0]["reason"], c.error);
        EXPECT_EQ(document["sets"].size(), 0u);
    }
}

// A secret written by a rule, hidden by the package's list, by a list given on the command line,
// or by --hidden: neither the text, nor the diff, nor the JSON shows it.
TEST_F(CommandLineTest, HiddenValuesAreMaskedInTextDiffAndJson) {
    struct Case {
        const char* name;
        std::wstring packageList;  // the package's MsiHiddenProperties; empty: none
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {"PackageList", L"DBPASS", {}},
        {"ListGivenByProp", L"", {"--prop", "MsiHiddenProperties=OTHER;DBPASS"}},
        {"MarkedHidden", L"", {"--hidden", "DBPASS"}},
        {"ValueGivenByPropAndMarked", L"", {"--prop", "DBPASS=Other!Pw", "--hidden", "DBPASS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        WriteBytes(L"C:\\sample\\app.ini", "password=x\r\n");
        KitPackage package;
        package.SetProperty(L"DBPASS", L"S3cr3t!Pw");
        if (!c.packageList.empty()) package.SetProperty(L"MsiHiddenProperties", c.packageList);
        // Not whole word: a repair would write it again, so the finding quotes the line too.
        package.rules[0] = KitRuleRow(L"Cfg", L"password=x", L"password=x[DBPASS]", 0, 1);
        Save(package);
        for (const bool json : {false, true}) {
            std::vector<std::string> arguments{"check", "C:\\pkg\\app.msi", "--dir", "INSTALLDIR=C:\\sample", "--diff"};
            arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
            if (json) arguments.push_back("--json");
            const check::ToolResult result = Linemend(arguments);
            EXPECT_EQ(result.Out.find("S3cr3t!Pw"), std::string::npos) << result.Out;
            EXPECT_EQ(result.Out.find("Other!Pw"), std::string::npos) << result.Out;
            const std::string diffLine = json ? "+password=x********\\r\\n" : "+password=x********\r\n";
            EXPECT_NE(result.Out.find(diffLine), std::string::npos) << result.Out;
            if (!json) {
                EXPECT_NE(result.Out.find("\"password=x********\" becomes \"password=x****************\""),
                          std::string::npos)
                    << result.Out;
                continue;
            }
            const nlohmann::json document = nlohmann::json::parse(result.Out);
            EXPECT_EQ(document["findings"][0]["change"]["after"], "password=x****************");
        }
    }
}

// Without a list or a mark the value is no secret, and shows; a list given by --prop also
// counts for the warning that the deferred actions would log it.
TEST_F(CommandLineTest, HiddenListGivenOnTheCommandLineIsTheOneChecked) {
    KitPackage package;
    package.SetProperty(L"DBPASS", L"S3cr3t!Pw");
    package.SetActionType(L"QZ_LinemenderCommit", 3585);
    package.rules[0] = KitRuleRow(L"Cfg", L"password=x", L"password=[DBPASS]", 8, 1);
    Save(package);
    const check::ToolResult plain = Linemend({"check", "C:\\pkg\\app.msi", "--dir", "INSTALLDIR=C:\\sample", "--diff"});
    EXPECT_EQ(plain.Out.find("lacks the hide-target bit"), std::string::npos) << plain.Out;
    const check::ToolResult listed = Linemend({"check", "C:\\pkg\\app.msi", "--prop", "MsiHiddenProperties=DBPASS"});
    EXPECT_NE(listed.Out.find("[DBPASS] is listed in MsiHiddenProperties, but QZ_LinemenderCommit lacks the "
                              "hide-target bit (0x2000)"),
              std::string::npos)
        << listed.Out;
}

// Nothing was checked: one line on standard error says why, and nothing else is printed.
TEST_F(CommandLineTest, UnreadableInputIsOneLine) {
    Save(KitPackage());
    WriteBytes(L"C:\\pkg\\notes.msi", "not a package\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string line;
    };
    const Case cases[] = {
        {"MissingPackage", {"check", "C:\\pkg\\none.msi"}, "there is no package file C:\\pkg\\none.msi"},
        {"NotAPackage",
         {"check", "C:\\pkg\\notes.msi"},
         "C:\\pkg\\notes.msi is not a Windows Installer package (the installer cannot open it: error 110)"},
        {"PackageIsAFolder", {"check", "C:\\sample"}, "C:\\sample is a folder; the package to check comes first"},
        {"MissingFolder",
         {"check", "C:\\pkg\\app.msi", "--dir", "INSTALLDIR=C:\\nowhere"},
         "cannot read the folder C:\\nowhere given for INSTALLDIR"},
        {"FolderIsAFile",
         {"check", "C:\\pkg\\app.msi", "--dir", "INSTALLDIR=C:\\pkg\\notes.msi"},
         "--dir INSTALLDIR takes a folder; C:\\pkg\\notes.msi is a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const check::ToolResult result = Linemend(c.arguments);
        EXPECT_EQ(result.Status, check::ExitStatus::Unreadable);
        EXPECT_EQ(result.Err, "linemend check: " + c.line + "\n");
        EXPECT_EQ(result.Out, "");
    }
}

TEST_F(CommandLineTest, CommandLineItDoesNotTakeIsOneLineAndChecksNothing) {
    Save(KitPackage());
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {"SwappedCommand", {"C:\\pkg\\app.msi", "check"}, "the command comes first"},
        {"FolderWithoutDir", {"check", "INSTALLDIR=C:\\sample", "C:\\pkg\\app.msi"}, "give it as --dir INSTALLDIR="},
        {"UnknownOption", {"check", "C:\\pkg\\app.msi", "--bogus"}, "--bogus"},
        {"PropWithoutValue", {"check", "C:\\pkg\\app.msi", "--prop", "PORT"}, "--prop takes NAME=VALUE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const check::ToolResult result = Linemend(c.arguments);
        EXPECT_EQ(result.Status, check::ExitStatus::Usage);
        EXPECT_EQ(result.Out, "");
        EXPECT_NE(result.Err.find(c.message), std::string::npos) << result.Err;
        EXPECT_EQ(result.Err.find('\n'), result.Err.size() - 1) << result.Err;
    }
}

TEST_F(CommandLineTest, HelpListsEveryExitStatusAndTheHiddenOption) {
    const check::ToolResult help = Linemend({"check", "--help"});
    EXPECT_EQ(help.Status, 0);
    for (const int status :
         {check::ExitStatus::Clean, check::ExitStatus::Warnings, check::ExitStatus::Errors,
          check::ExitStatus::Unreadable, check::ExitStatus::Usage, check::ExitStatus::UnknownFolderKey}) {
        SCOPED_TRACE(status);
        EXPECT_NE(help.Out.find("\n  " + std::to_string(status) + "  "), std::string::npos) << help.Out;
    }
    EXPECT_NE(help.Out.find("--hidden"), std::string::npos);
    EXPECT_NE(help.Out.find("MsiHiddenProperties"), std::string::npos);
}

TEST_F(CommandLineTest, UnreadablePackageIsStillOneDocument) {
    const check::ToolResult result = Linemend({"check", "C:\\pkg\\none.msi", "--json"});
    EXPECT_EQ(result.Status, 3);
    const nlohmann::json document = nlohmann::json::parse(result.Out);
    EXPECT_EQ(document["status"], 3);
    EXPECT_EQ(document["findings"][0]["level"], "error");
    EXPECT_EQ(document["sets"].size(), 0u);
}

}  // namespace
}  // namespace linemender::testing
