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
    EXPECT_NE(text.Out.find("set Cfg\n"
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
