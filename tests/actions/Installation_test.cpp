// Whole installations on the stand-in, through the exported entry points only: the immediate
// action schedules, the deferred actions run on sessions of their own with the scheduled data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "actions/Exports.h"
#include "platform/RedirectionGuard.h"
#include "session/Progress.h"
#include "standin/control.h"
#include "support/AllocationFault.h"
#include "support/InstallerFixture.h"
#include "support/LogLines.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Fields = std::vector<standin::FieldValue>;
using Tree = std::map<std::string, std::string>;  // path below C:\ -> bytes

constexpr wchar_t Product[] = L"{0D15EA5E-1234-4321-ABCD-0123456789AB}";
constexpr wchar_t JournalKey[] =
    L"Software\\Norvane\\Setwright\\Linemender Config\\{0D15EA5E-1234-4321-ABCD-0123456789AB}";
constexpr auto ErrorWithIcon = static_cast<INSTALLMESSAGE>(0x01000010);
constexpr auto WarningWithIcon = static_cast<INSTALLMESSAGE>(0x02000030);

constexpr int ApplyOnInstall = 0x01;
constexpr int IncludeSubfolders = 0x04;
constexpr int KeepBackup = 0x08;
constexpr int StopOnFailure = 0x10;
constexpr int UseRegex = 0x01;
constexpr int MatchCase = 0x02;
constexpr int CreateIfMissing = 0x20;

std::string Utf16Le(std::u16string_view text, bool mark = true) {
    std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string Utf16Be(std::u16string_view text) {
    std::string bytes("\xFE\xFF");
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    return bytes;
}

// The files of the installation before it runs: several encodings, subfolders, an excluded name,
// a file no rule changes, and a folder whose set is not selected.
const Tree InitialTree = {
    {"App/app.ini", "name=x\r\nhost=old\r\nport=80\r\ncaf\xE9\r\n"},
    {"App/web.ini", "port=80\r\n"},
    {"App/plain.ini", "nothing=here\r\n"},
    {"App/notes.txt", "port=80\r\n"},
    {"App/sub/db.ini", "\xEF\xBB\xBFhost=old\nport=80\n\xC3\xA9\xE2\x82\xAC\n"},
    {"App/sub/web.ini", "port=80"},
    {"App/sub/be.ini", Utf16Be(u"host=old\r\n")},
    {"App/sub/deep/u16.ini", Utf16Le(u"port=80\r\n\u4E2D")},
    {"App/cfg/settings.cfg", "mode=test\n\xE2\x9C\x93\n"},
    {"Other/o.ini", "port=80"},
};

struct Scheduled {
    std::wstring rollback;
    std::wstring commit;
    std::wstring config;
};

class InstallationTest : public testing::InstallerTest {
protected:
    void TearDown() override {
        testing::ClearAllocationFault();
        ReleaseRedirectionLookup();
        InstallerTest::TearDown();
    }

    // A clean platform, the initial tree, and the package on a new immediate session.
    void PreparePackage(int extraSetOptions = 0) {
        ReleaseRedirectionLookup();
        standin::ResetPlatform();
        standin::MapDrive(L'C', root_);
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        for (const auto& [path, bytes] : InitialTree) WriteBytes(WindowsPath(path), bytes);
        StartNewSession();
        standin::SetProperty(session_, L"ProductCode", Product);
        standin::SetProperty(session_, L"APPDIR", L"C:\\App\\");
        standin::SetProperty(session_, L"CFGDIR", L"C:\\App\\cfg\\");
        standin::SetProperty(session_, L"OTHERDIR", L"C:\\Other\\");
        standin::SetProperty(session_, L"PORT", L"8080");
        Install(L"MainComp");
        LeaveAlone(L"OtherComp");
        const int options = ApplyOnInstall | extraSetOptions;
        AddUpdateSet({.Key = L"Ini",
                      .Component = L"MainComp",
                      .FileName = L"*.ini",
                      .ExcludedFileName = L"web.ini",
                      .Directory = L"APPDIR",
                      .Options = options | IncludeSubfolders});
        AddUpdateSet({.Key = L"Again",
                      .Component = L"MainComp",
                      .FileName = L"app.ini",
                      .Directory = L"APPDIR",
                      .Options = options});
        AddUpdateSet({.Key = L"Keep",
                      .Component = L"MainComp",
                      .FileName = L"*.cfg",
                      .Directory = L"CFGDIR",
                      .Options = options | KeepBackup});
        AddUpdateSet({.Key = L"New",
                      .Component = L"MainComp",
                      .FileName = L"new.cfg",
                      .Directory = L"APPDIR",
                      .Options = options});
        AddUpdateSet({.Key = L"Other",
                      .Component = L"OtherComp",
                      .FileName = L"*.ini",
                      .Directory = L"OTHERDIR",
                      .Options = options});
        AddRule({.LinemendSet = L"Ini",
                 .FindPattern = L"host=old",
                 .ReplacePattern = L"host=new",
                 .Options = MatchCase,
                 .Order = 1});
        AddRule({.LinemendSet = L"Ini",
                 .FindPattern = L"port=80",
                 .ReplacePattern = L"port=[PORT]",
                 .Options = MatchCase,
                 .Order = 2});
        AddRule(
            {.LinemendSet = L"Again", .FindPattern = L"NAME=X", .ReplacePattern = L"name=y", .Options = 0, .Order = 1});
        AddRule({.LinemendSet = L"Keep",
                 .FindPattern = L"mode=test",
                 .ReplacePattern = L"mode=prod",
                 .Options = MatchCase,
                 .Order = 1});
        AddRule({.LinemendSet = L"New",
                 .FindPattern = L"created=yes\r\n",
                 .Options = CreateIfMissing,
                 .Order = 1,
                 .FileEncoding = 2});
        AddRule({.LinemendSet = L"Other",
                 .FindPattern = L"port=80",
                 .ReplacePattern = L"port=1",
                 .Options = 0,
                 .Order = 1});
    }

    static std::wstring WindowsPath(const std::string& below) {
        std::wstring path = L"C:\\";
        for (char c : below) path.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
        return path;
    }

    Tree Files() {
        Tree tree;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
            if (!entry.is_regular_file()) continue;
            const std::string below = std::filesystem::relative(entry.path(), root_).generic_string();
            tree[below] = ReadBytes(WindowsPath(below));
        }
        return tree;
    }

    Scheduled RunImmediate() {
        EXPECT_EQ(OnLinemenderInstall(session_), ERROR_SUCCESS);
        Scheduled scheduled;
        for (const standin::ScheduledAction& action : standin::ScheduledActions(session_)) {
            if (action.name == L"QZ_LinemenderRollback") scheduled.rollback = action.data;
            if (action.name == L"QZ_LinemenderCommit") scheduled.commit = action.data;
            if (action.name == L"QZ_LinemenderConfig") scheduled.config = action.data;
        }
        EXPECT_FALSE(scheduled.config.empty());
        return scheduled;
    }

    // The installer runs a deferred action on a session of its own, with its data.
    UINT RunDeferred(UINT(WINAPI* entry)(MSIHANDLE), const std::wstring& data) {
        deferred_ = standin::CreateSession();
        standin::SetProperty(deferred_, L"CustomActionData", data);
        standin::SetDeferred(deferred_, true);
        return entry(deferred_);
    }

    std::vector<standin::CapturedMessage> Reported() const { return testing::ReportedMessages(deferred_); }

    static Tree EditedTree() {
        Tree tree = InitialTree;
        tree["App/app.ini"] = "name=y\r\nhost=new\r\nport=8080\r\ncaf\xE9\r\n";
        tree["App/sub/db.ini"] = "\xEF\xBB\xBFhost=new\nport=8080\n\xC3\xA9\xE2\x82\xAC\n";
        tree["App/sub/be.ini"] = Utf16Be(u"host=new\r\n");
        tree["App/sub/deep/u16.ini"] = Utf16Le(u"port=8080\r\n\u4E2D");
        tree["App/cfg/settings.cfg"] = "mode=prod\n\xE2\x9C\x93\n";
        tree["App/new.cfg"] = Utf16Le(u"created=yes\r\n");
        return tree;
    }

    // The installer starts the scheduled action from the package's CustomAction row, and logs it.
    UINT RunStarted(UINT(WINAPI* entry)(MSIHANDLE), const std::wstring& name, const std::wstring& data) {
        deferred_ = standin::StartDeferredAction(session_, {name, data});
        const UINT result = entry(deferred_);
        for (const std::wstring& line : standin::InstallerLog(deferred_)) log_.push_back(line);
        return result;
    }

    // The whole installation's log: the immediate session's, then each deferred session's.
    std::vector<std::wstring> WholeLog() const {
        std::vector<std::wstring> lines = standin::InstallerLog(session_);
        lines.insert(lines.end(), log_.begin(), log_.end());
        return lines;
    }

    static std::vector<std::wstring> Holding(const std::vector<std::wstring>& lines, std::wstring_view text) {
        std::vector<std::wstring> found;
        for (const std::wstring& line : lines) {
            if (line.find(text) != std::wstring::npos) found.push_back(line);
        }
        return found;
    }

    // The package of PreparePackage, plus a set whose rule writes the value of DBPASS into
    // C:\Secret\db.cfg and fails on C:\Secret\locked.cfg; MsiHiddenProperties as given.
    void PrepareSecretPackage(const std::wstring& hidden, const std::vector<testing::CustomActionRow>& actions) {
        log_.clear();
        PreparePackage();
        WriteBytes(SecretFile, "password=x\r\n");
        WriteBytes(LockedFile, "password=x\r\n");
        standin::SetProperty(session_, L"SECRETDIR", L"C:\\Secret\\");
        standin::SetProperty(session_, L"DBPASS", Secret);
        standin::SetProperty(session_, L"MsiHiddenProperties", hidden);
        AddCustomActions(actions);
        AddError(4112, L"Could not read the file [2], so it was not updated.");
        AddUpdateSet({.Key = L"Db",
                      .Component = L"MainComp",
                      .FileName = L"*.cfg",
                      .Directory = L"SECRETDIR",
                      .Options = ApplyOnInstall});
        AddRule({.LinemendSet = L"Db",
                 .FindPattern = L"password=x",
                 .ReplacePattern = L"password=[DBPASS]",
                 .Options = 0,
                 .Order = 1});
    }

    static constexpr wchar_t Secret[] = L"S3cr3tPw";
    static constexpr wchar_t SecretFile[] = L"C:\\Secret\\db.cfg";
    static constexpr wchar_t LockedFile[] = L"C:\\Secret\\locked.cfg";

    MSIHANDLE deferred_ = 0;
    std::vector<std::wstring> log_;
};

TEST_F(InstallationTest, InstallThenCommitKeepsTheEditsAndOnlyKeptBackupsThenRollbackRestoresEverything) {
    PreparePackage();
    Scheduled scheduled = RunImmediate();
    ASSERT_EQ(RunDeferred(OnLinemenderConfig, scheduled.config), ERROR_SUCCESS);
    EXPECT_THAT(Reported(), IsEmpty());

    Tree configured = EditedTree();
    // Two sets edit app.ini: one backup, of its bytes from before the run.
    configured["App/app.ini.back"] = InitialTree.at("App/app.ini");
    configured["App/sub/db.ini.back"] = InitialTree.at("App/sub/db.ini");
    configured["App/sub/be.ini.back"] = InitialTree.at("App/sub/be.ini");
    configured["App/sub/deep/u16.ini.back"] = InitialTree.at("App/sub/deep/u16.ini");
    configured["App/cfg/settings.cfg.back"] = InitialTree.at("App/cfg/settings.cfg");
    EXPECT_EQ(Files(), configured);
    EXPECT_TRUE(standin::RegistryKeyExists(JournalKey));

    EXPECT_EQ(RunDeferred(OnLinemenderCommit, scheduled.commit), ERROR_SUCCESS);
    Tree committed = EditedTree();
    committed["App/cfg/settings.cfg.back"] = InitialTree.at("App/cfg/settings.cfg");
    EXPECT_EQ(Files(), committed);
    EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
    EXPECT_FALSE(standin::RegistryKeyExists(L"Software\\Norvane"));

    // Installed again from the same files, and this time rolled back.
    PreparePackage();
    scheduled = RunImmediate();
    ASSERT_EQ(RunDeferred(OnLinemenderConfig, scheduled.config), ERROR_SUCCESS);
    EXPECT_EQ(RunDeferred(OnLinemenderRollback, scheduled.rollback), ERROR_SUCCESS);
    EXPECT_EQ(Files(), InitialTree);
    EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
    EXPECT_FALSE(standin::RegistryKeyExists(L"Software\\Norvane"));
}

TEST_F(InstallationTest, EveryFailingCallOfTheConfigurationRunIsReportedAndRolledBack) {
    struct Case {
        const char* name;
        std::function<void()> arrange;  // after the immediate action, before config
        std::function<void()> package;  // extra package content, before the immediate action
        INSTALLMESSAGE type;
        Fields fields;
    };
    const std::wstring db = L"C:\\App\\sub\\db.ini";
    const std::wstring created = L"C:\\App\\new.cfg";
    const std::wstring app = L"C:\\App\\app.ini";
    const Case cases[] = {
        {"ReadFails", [&] { standin::FailCallsOn("ReadFile", db); }, {}, ErrorWithIcon, {std::monostate{}, 4112, db}},
        {"BackupCopyFails",
         [&] { standin::FailCallsOn("NtCreateFile", db + L".back", ERROR_DISK_FULL); },
         {},
         ErrorWithIcon,
         {std::monostate{}, 4116, db}},
        {"JournalWriteFails",
         [&] { standin::FailCallsOn("RegSetValueExW", db); },
         {},
         ErrorWithIcon,
         {std::monostate{}, 4116, db}},
        {"ExistingFileWriteFails",
         [&] { standin::FailCallsOn("WriteFile", db); },
         {},
         ErrorWithIcon,
         {std::monostate{}, 4116, db}},
        {"NewFileWriteFails",
         [&] { standin::FailCallsOn("WriteFile", created); },
         {},
         ErrorWithIcon,
         {std::monostate{}, 4116, created}},
        {"NewFileOpenFails",
         // Its open finds it missing; the create relative to its folder fails.
         [&] { standin::InjectFault({.function = "NtCreateFile", .subject = created}); },
         {},
         ErrorWithIcon,
         {std::monostate{}, 4116, created}},
        {"RuleFails",
         {},
         [this] {
             AddRule({.LinemendSet = L"Again",
                      .FindPattern = L"(",
                      .ReplacePattern = L"x",
                      .Options = UseRegex,
                      .Order = 2});
         },
         ErrorWithIcon,
         {std::monostate{}, 4159, app}},
        {"MemoryRunsOut",
         [] { testing::FailNextAllocationOfAtLeast(2u << 20); },
         [this] { WriteBytes(L"C:\\App\\sub\\big.ini", std::string(4u << 20, 'x')); },
         WarningWithIcon,
         {L"[1]", L" COM Error [0x8007000e]: (Not enough memory resources are available.)", std::monostate{}}},
    };
    for (const Case& c : cases) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stop ? " with StopOnFailure" : " without StopOnFailure"));
            PreparePackage(stop ? StopOnFailure : 0);
            standin::SetSystemMessage(0x8007000Eu, L"Not enough memory resources are available.\r\n");
            if (c.package) c.package();
            const Tree before = Files();
            const Scheduled scheduled = RunImmediate();
            if (c.arrange) c.arrange();

            EXPECT_EQ(RunDeferred(OnLinemenderConfig, scheduled.config), stop ? ERROR_INSTALL_FAILURE : ERROR_SUCCESS);

            const auto reported = Reported();
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_EQ(reported[0].type, c.type);
            EXPECT_EQ(reported[0].fields, c.fields);

            standin::ClearFaults();
            testing::ClearAllocationFault();
            EXPECT_EQ(RunDeferred(OnLinemenderRollback, scheduled.rollback), ERROR_SUCCESS);
            EXPECT_EQ(Files(), before);
            EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
        }
    }
}

TEST_F(InstallationTest, AHiddenSecretReachesTheFileButNoLineOfTheInstallationLog) {
    const std::wstring kitList = L"DBPASS;QZ_LinemenderConfig;QZ_LinemenderRollback;QZ_LinemenderCommit";
    struct Case {
        const char* name;
        std::wstring hidden;  // MsiHiddenProperties as the package holds it
        bool rollback;        // the installation fails after the configuration action
    };
    const Case cases[] = {
        {"BuiltWithTheKitCommitted", kitList, false},
        {"BuiltWithTheKitRolledBack", kitList, true},
        {"OnlyTheSecretListedCommitted", L"DBPASS", false},
        {"OnlyTheSecretListedRolledBack", L"DBPASS", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrepareSecretPackage(c.hidden, testing::KitCustomActions());
        const Scheduled scheduled = RunImmediate();
        EXPECT_NE(scheduled.config.find(L"password=S3cr3tPw"), std::wstring::npos);

        standin::FailCallsOn("ReadFile", LockedFile);
        ASSERT_EQ(RunStarted(OnLinemenderConfig, L"QZ_LinemenderConfig", scheduled.config), ERROR_SUCCESS);
        // Errors name the file alone.
        const auto reported = Reported();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, 4112, std::wstring(LockedFile)}));
        EXPECT_EQ(reported[0].text, L"Could not read the file C:\\Secret\\locked.cfg, so it was not updated.");
        EXPECT_EQ(ReadBytes(SecretFile), "password=S3cr3tPw\r\n");
        standin::ClearFaults();

        if (c.rollback) {
            EXPECT_EQ(RunStarted(OnLinemenderRollback, L"QZ_LinemenderRollback", scheduled.rollback), ERROR_SUCCESS);
            EXPECT_EQ(ReadBytes(SecretFile), "password=x\r\n");
        } else {
            EXPECT_EQ(RunStarted(OnLinemenderCommit, L"QZ_LinemenderCommit", scheduled.commit), ERROR_SUCCESS);
            EXPECT_EQ(ReadBytes(SecretFile), "password=S3cr3tPw\r\n");
            EXPECT_FALSE(Exists(L"C:\\Secret\\db.cfg.back"));
        }
        EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));

        const std::vector<std::wstring> log = WholeLog();
        EXPECT_THAT(Holding(log, Secret), IsEmpty());
        // The installer logged what it hides, so the log would have shown a leak.
        EXPECT_EQ(Holding(log, L"Executing op: CustomActionSchedule(").size(), 2u);
        EXPECT_EQ(Holding(log, L"property. Its value is '**********'.").size(), 3u);
        EXPECT_THAT(standin::LogLines(deferred_), IsEmpty()) << "no debug line without the atom";
    }
}

TEST_F(InstallationTest, WithoutTheHiddenTargetBitTheInstallerLogsTheDataOfEveryDeferredAction) {
    std::vector<testing::CustomActionRow> plain = testing::KitCustomActions();
    for (testing::CustomActionRow& row : plain) row.Type &= ~0x2000;
    PrepareSecretPackage(L"DBPASS", plain);
    const Scheduled scheduled = RunImmediate();
    EXPECT_THAT(Holding(standin::InstallerLog(session_), Secret), IsEmpty()) << "the property changes stay hidden";
    ASSERT_EQ(RunStarted(OnLinemenderConfig, L"QZ_LinemenderConfig", scheduled.config), ERROR_SUCCESS);
    ASSERT_EQ(RunStarted(OnLinemenderCommit, L"QZ_LinemenderCommit", scheduled.commit), ERROR_SUCCESS);
    const auto leaked = Holding(WholeLog(), Secret);
    ASSERT_EQ(leaked.size(), 2u);
    EXPECT_TRUE(
        leaked[0].starts_with(L"Executing op: CustomActionSchedule(Action=QZ_LinemenderConfig,ActionType=3073,"));
    EXPECT_TRUE(
        leaked[1].starts_with(L"Executing op: CustomActionSchedule(Action=QZ_LinemenderCommit,ActionType=3585,"));
}

TEST_F(InstallationTest, TheDebugAtomShowsTheFormattedRowsSecretsIncluded) {
    PrepareSecretPackage(L"DBPASS;QZ_LinemenderConfig;QZ_LinemenderRollback;QZ_LinemenderCommit",
                         testing::KitCustomActions());
    EnableDebugLog();
    const Scheduled scheduled = RunImmediate();
    ASSERT_EQ(RunStarted(OnLinemenderConfig, L"QZ_LinemenderConfig", scheduled.config), ERROR_SUCCESS);
    EXPECT_THAT(Holding(standin::LogLines(deferred_), Secret),
                ElementsAre(L"QZ_LinemenderConfig: Db | password=x | password=S3cr3tPw | 0 | 1 | "));
    EXPECT_EQ(ReadBytes(SecretFile), "password=S3cr3tPw\r\n");
}

// Small packages, each the smallest that showed a fault: configuration leaves exactly what the
// rules say, and rollback puts back every original byte and leaves no backup.
TEST_F(InstallationTest, SmallPackagesEditWhatTheRulesSayAndRollBackToTheOriginalBytes) {
    struct Case {
        const char* name;
        Tree before;
        std::vector<testing::UpdateSetRow> sets;  // all of MainComp, in APPDIR
        std::vector<testing::RuleRow> rules;
        Tree configured;
    };
    const auto set = [](const wchar_t* key, const wchar_t* fileName) {
        return testing::UpdateSetRow{.Key = key,
                                     .Component = L"MainComp",
                                     .FileName = fileName,
                                     .Directory = L"APPDIR",
                                     .Options = ApplyOnInstall};
    };
    const std::string hashes(300, '#');
    const Case cases[] = {
        {"a later set leaves the backups of an earlier one alone",
         {{"App/app.ini", "host=old\r\n"}},
         {set(L"A", L"*.ini"), set(L"B", L"*")},
         {{.LinemendSet = L"A",
           .FindPattern = L"host=old",
           .ReplacePattern = L"host=a",
           .Options = MatchCase,
           .Order = 1},
          {.LinemendSet = L"B", .FindPattern = L"old", .ReplacePattern = L"OLD", .Options = MatchCase, .Order = 1}},
         {{"App/app.ini", "host=a\r\n"}, {"App/app.ini.back", "host=old\r\n"}}},
        {"a rule formatted to U+0000 cuts off no later rule",
         {{"App/app.ini", "name=old\r\nport=80\r\n"}},
         {set(L"Ini", L"*.ini")},
         {{.LinemendSet = L"Ini",
           .FindPattern = L"name=[~]",
           .ReplacePattern = L"name=new",
           .Options = MatchCase,
           .Order = 1},
          {.LinemendSet = L"Ini", .FindPattern = L"port=80", .ReplacePattern = L"port=8080", .Options = 0, .Order = 2}},
         {{"App/app.ini", "name=old\r\nport=8080\r\n"}, {"App/app.ini.back", "name=old\r\nport=80\r\n"}}},
        {"a file name with a folder part edits the file in that folder",
         {{"App/a.ini", "k=1"}, {"App/sub/a.ini", "k=1"}},
         {set(L"Sub", L"sub\\*.ini")},
         {{.LinemendSet = L"Sub", .FindPattern = L"k=1", .ReplacePattern = L"k=2", .Options = 0, .Order = 1}},
         {{"App/a.ini", "k=1"}, {"App/sub/a.ini", "k=2"}, {"App/sub/a.ini.back", "k=1"}}},
        {"utf-8 whose first byte beyond ascii stands late, and a marked file with a stray byte",
         {{"App/late.ini", hashes + "\ncaf\xC3\xA9\nname=old\n"},
          {"App/stray.ini", "\xEF\xBB\xBF"
                            "a=1\n\xFF\n"}},
         {set(L"Late", L"late.ini"), set(L"Stray", L"stray.ini")},
         {{.LinemendSet = L"Late",
           .FindPattern = L"name=old",
           .ReplacePattern = L"name=M\xFCller",
           .Options = 0,
           .Order = 1},
          {.LinemendSet = L"Stray", .FindPattern = L"caf\xE9=1\n", .Options = 0x80, .Order = 1}},
         {{"App/late.ini", hashes + "\ncaf\xC3\xA9\nname=M\xC3\xBCller\n"},
          {"App/late.ini.back", hashes + "\ncaf\xC3\xA9\nname=old\n"},
          {"App/stray.ini", "\xEF\xBB\xBF"
                            "caf\xC3\xA9=1\n"},
          {"App/stray.ini.back", "\xEF\xBB\xBF"
                                 "a=1\n\xFF\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseRedirectionLookup();
        standin::ResetPlatform();
        standin::MapDrive(L'C', root_);
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        for (const auto& [path, bytes] : c.before) WriteBytes(WindowsPath(path), bytes);
        StartNewSession();
        standin::SetProperty(session_, L"ProductCode", Product);
        standin::SetProperty(session_, L"APPDIR", L"C:\\App\\");
        Install(L"MainComp");
        for (const testing::UpdateSetRow& row : c.sets) AddUpdateSet(row);
        for (const testing::RuleRow& row : c.rules) AddRule(row);
        const Scheduled scheduled = RunImmediate();

        EXPECT_EQ(RunDeferred(OnLinemenderConfig, scheduled.config), ERROR_SUCCESS);
        EXPECT_THAT(Reported(), IsEmpty());
        EXPECT_EQ(Files(), c.configured);

        EXPECT_EQ(RunDeferred(OnLinemenderRollback, scheduled.rollback), ERROR_SUCCESS);
        EXPECT_EQ(Files(), c.before);
        EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
    }
}

TEST_F(InstallationTest, NothingSelectedEditsNothing) {
    PreparePackage();
    LeaveAlone(L"MainComp");
    const Scheduled scheduled = RunImmediate();
    EXPECT_EQ(RunDeferred(OnLinemenderConfig, scheduled.config), ERROR_SUCCESS);
    EXPECT_EQ(RunDeferred(OnLinemenderCommit, scheduled.commit), ERROR_SUCCESS);
    EXPECT_EQ(Files(), InitialTree);
    EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
}

TEST_F(InstallationTest, RollbackDisabledCleansUpAtTheEndOfTheConfigurationRun) {
    PreparePackage();
    standin::SetProperty(session_, L"RollbackDisabled", L"1");
    const Scheduled scheduled = RunImmediate();
    EXPECT_EQ(RunDeferred(OnLinemenderConfig, scheduled.config), ERROR_SUCCESS);

    Tree expected = EditedTree();
    expected["App/cfg/settings.cfg.back"] = InitialTree.at("App/cfg/settings.cfg");
    EXPECT_EQ(Files(), expected);
    EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
    // Nothing is left for a rollback to undo.
    EXPECT_EQ(RunDeferred(OnLinemenderRollback, scheduled.rollback), ERROR_SUCCESS);
    EXPECT_EQ(Files(), expected);
}

// ---------------------------------------------------------------------------------------------
// The configuration action runs as the system in folders ordinary users may write: no link of
// theirs redirects what it writes, creates, restores or deletes.

class ElevatedInstallationTest : public InstallationTest {
protected:
    // One set: every .ini of the folder APPDIR names (and below, with IncludeSubfolders), port=80
    // made port=81.
    void PrepareSet(const std::wstring& folder, int extraOptions = 0) {
        ReleaseRedirectionLookup();
        standin::ResetPlatform();
        standin::MapDrive(L'C', root_);
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        StartNewSession();
        standin::SetProperty(session_, L"ProductCode", Product);
        if (!folder.empty()) standin::SetProperty(session_, L"APPDIR", folder);
        Install(L"MainComp");
        AddUpdateSet({.Key = L"Cfg",
                      .Component = L"MainComp",
                      .FileName = L"*.ini",
                      .Directory = L"APPDIR",
                      .Options = ApplyOnInstall | extraOptions});
        AddRule({.LinemendSet = L"Cfg", .FindPattern = L"port=80", .ReplacePattern = L"port=81", .Order = 1});
    }

    Tree Below(const std::string& folder) {
        Tree tree;
        for (const auto& [path, bytes] : Files()) {
            if (path.starts_with(folder + "/")) tree[path] = bytes;
        }
        return tree;
    }
};

TEST_F(ElevatedInstallationTest, SubfolderSearchDoesNotFollowAUsersLinkToAFolderOutside) {
    PrepareSet(L"C:\\App\\", IncludeSubfolders);
    WriteBytes(L"C:\\App\\app.ini", "port=80");
    WriteBytes(L"C:\\Secret\\victim.ini", "port=80");
    standin::MakeLink(L"C:\\App\\data", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::User);
    const Scheduled scheduled = RunImmediate();

    EXPECT_EQ(RunDeferred(OnLinemenderConfig, scheduled.config), ERROR_SUCCESS);
    EXPECT_EQ(Below("Secret"), (Tree{{"Secret/victim.ini", "port=80"}}));
    EXPECT_EQ(ReadBytes(L"C:\\App\\app.ini"), "port=81");
    EXPECT_EQ(RunDeferred(OnLinemenderCommit, scheduled.commit), ERROR_SUCCESS);
    EXPECT_EQ(Below("Secret"), (Tree{{"Secret/victim.ini", "port=80"}}));
}

TEST_F(ElevatedInstallationTest, SetFolderSwappedForALinkBetweenTheBackupAndTheWriteWritesNothingThere) {
    PrepareSet(L"C:\\App\\");
    WriteBytes(L"C:\\App\\app.ini", "port=80");
    WriteBytes(L"C:\\App\\other.ini", "port=80");
    WriteBytes(L"C:\\Secret\\app.ini", "port=80");
    WriteBytes(L"C:\\Secret\\other.ini", "port=80");
    const Tree secret = Below("Secret");
    const Scheduled scheduled = RunImmediate();
    standin::AfterNthCall("RegSetValueExW", 1, [] {
        std::filesystem::rename(standin::HostPath(L"C:\\App"), standin::HostPath(L"C:\\Moved"));
        standin::MakeLink(L"C:\\App", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::User);
    });

    RunDeferred(OnLinemenderConfig, scheduled.config);
    EXPECT_EQ(Below("Secret"), secret);
    // The file being edited was written through its own open, wherever its folder went.
    EXPECT_EQ(ReadBytes(L"C:\\Moved\\app.ini"), "port=81");
    EXPECT_EQ(RunDeferred(OnLinemenderRollback, scheduled.rollback), ERROR_SUCCESS);
    EXPECT_EQ(Below("Secret"), secret);
}

TEST_F(ElevatedInstallationTest, TargetReplacedByALinkBeforeRollbackIsNotRestoredThrough) {
    PrepareSet(L"C:\\App\\");
    WriteBytes(L"C:\\App\\app.ini", "port=80");
    WriteBytes(L"C:\\Secret\\victim.ini", "secret");
    const Scheduled scheduled = RunImmediate();
    ASSERT_EQ(RunDeferred(OnLinemenderConfig, scheduled.config), ERROR_SUCCESS);
    standin::MakeLink(L"C:\\App\\app.ini", L"C:\\Secret\\victim.ini", standin::LinkKind::FileSymbolicLink,
                      standin::Owner::User);

    EXPECT_EQ(RunDeferred(OnLinemenderRollback, scheduled.rollback), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(L"C:\\Secret\\victim.ini"), "secret");
}

TEST_F(ElevatedInstallationTest, FolderLinksThatLoopEndTheSearchAtOnce) {
    for (const standin::Owner owner : {standin::Owner::User, standin::Owner::Administrators}) {
        PrepareSet(L"C:\\App\\", IncludeSubfolders);
        WriteBytes(L"C:\\App\\a\\a.ini", "port=80");
        WriteBytes(L"C:\\App\\b\\b.ini", "port=80");
        standin::MakeLink(L"C:\\App\\a\\toB", L"C:\\App\\b", standin::LinkKind::Junction, owner);
        standin::MakeLink(L"C:\\App\\b\\toA", L"C:\\App\\a", standin::LinkKind::Junction, owner);
        const Scheduled scheduled = RunImmediate();

        EXPECT_EQ(RunDeferred(OnLinemenderConfig, scheduled.config), ERROR_SUCCESS);
        // Three folders, each listed and searched once: by path the loop grew as 2^depth up to 100 levels.
        EXPECT_LE(standin::CallCount("FindFirstFileW"), 6);
        EXPECT_EQ(ReadBytes(L"C:\\App\\a\\a.ini"), "port=81");
        EXPECT_EQ(ReadBytes(L"C:\\App\\b\\b.ini"), "port=81");
    }
}

// An unset directory property: the folder resolved against the process's current folder, under the
// installer usually the system folder.
TEST_F(ElevatedInstallationTest, EmptyOrRelativeFolderTouchesNothingAndIsReportedByName) {
    for (const std::wstring folder : {L"", L"App", L"App\\"}) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE((folder.empty() ? std::string("unset") : std::string("relative")) + (stop ? ", stop" : ""));
            PrepareSet(folder, stop ? StopOnFailure : 0);
            WriteBytes(L"C:\\Windows\\System32\\App\\app.ini", "port=80");
            WriteBytes(L"C:\\Windows\\System32\\app.ini", "port=80");
            const Tree before = Files();
            const Scheduled scheduled = RunImmediate();
            standin::SetCurrentFolder(L"C:\\Windows\\System32");

            EXPECT_EQ(RunDeferred(OnLinemenderConfig, scheduled.config), stop ? ERROR_INSTALL_FAILURE : ERROR_SUCCESS);

            EXPECT_EQ(Files(), before);
            EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
            const auto reported = Reported();
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_EQ(reported[0].type, ErrorWithIcon);
            EXPECT_EQ(reported[0].fields,
                      folder.empty() ? (Fields{std::monostate{}, 4112}) : (Fields{std::monostate{}, 4112, folder}));
        }
    }
}

TEST_F(ElevatedInstallationTest, OneFileThroughTwoSpellingsOfItsFolderIsBackedUpOnceAndRestoredToItsBytes) {
    PrepareSet(L"C:\\App\\");
    standin::SetProperty(session_, L"DOTTEDDIR", L"C:\\App\\sub\\..\\");
    AddUpdateSet({.Key = L"Dotted",
                  .Component = L"MainComp",
                  .FileName = L"app.ini",
                  .Directory = L"DOTTEDDIR",
                  .Options = ApplyOnInstall});
    AddRule({.LinemendSet = L"Dotted", .FindPattern = L"port=81", .ReplacePattern = L"port=82", .Order = 1});
    WriteBytes(L"C:\\App\\app.ini", "port=80");
    MakeFolder(L"C:\\App\\sub");
    const Scheduled scheduled = RunImmediate();

    ASSERT_EQ(RunDeferred(OnLinemenderConfig, scheduled.config), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(L"C:\\App\\app.ini"), "port=82");
    EXPECT_THAT(standin::RegistryValueNames(JournalKey), ElementsAre(L"C:\\App\\app.ini"));
    EXPECT_EQ(Files(), (Tree{{"App/app.ini", "port=82"}, {"App/app.ini.back", "port=80"}}));

    EXPECT_EQ(RunDeferred(OnLinemenderRollback, scheduled.rollback), ERROR_SUCCESS);
    EXPECT_EQ(Files(), (Tree{{"App/app.ini", "port=80"}}));
}

// Past 260 characters only the backup folder took the long form: the search found nothing.
TEST_F(ElevatedInstallationTest, FileAtFourHundredCharactersIsFoundEditedBackedUpRestoredAndDeleted) {
    std::wstring folder = L"C:\\App";
    while (folder.size() + 61 <= 380) folder += L"\\" + std::wstring(60, L'd');
    const std::wstring target = folder + L"\\" + std::wstring(400 - folder.size() - 5, L'n') + L".ini";
    ASSERT_EQ(target.size(), 400u);
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        PrepareSet(L"C:\\App\\", IncludeSubfolders);
        WriteBytes(target, "port=80");
        const Scheduled scheduled = RunImmediate();

        ASSERT_EQ(RunDeferred(OnLinemenderConfig, scheduled.config), ERROR_SUCCESS);
        EXPECT_THAT(Reported(), IsEmpty());
        EXPECT_EQ(ReadBytes(target), "port=81");
        EXPECT_EQ(ReadBytes(target + L".back"), "port=80");
        EXPECT_THAT(standin::RegistryValueNames(JournalKey), ElementsAre(target));

        EXPECT_EQ(RunDeferred(commit ? OnLinemenderCommit : OnLinemenderRollback,
                              commit ? scheduled.commit : scheduled.rollback),
                  ERROR_SUCCESS);
        EXPECT_EQ(ReadBytes(target), commit ? "port=81" : "port=80");
        EXPECT_FALSE(Exists(target + L".back"));
    }
}

// The ticks of one installation: what the immediate action added to the total, and what the
// configuration moved, with the files it named in the order it named them.
struct Progress {
    std::int64_t added = 0;
    std::int64_t moved = 0;
    std::vector<std::wstring> named;
};

Progress ProgressOf(MSIHANDLE immediate, MSIHANDLE deferred) {
    Progress progress;
    for (const standin::CapturedMessage& message : testing::ProgressMessages(immediate)) {
        if (message.fields.at(1) == standin::FieldValue(3)) progress.added += std::get<int>(message.fields.at(2));
    }
    // An action info record sets how far each following action data message moves the bar.
    std::int64_t perName = 0;
    for (const standin::CapturedMessage& message : testing::ProgressMessages(deferred)) {
        if (message.type == INSTALLMESSAGE_ACTIONDATA) {
            progress.named.push_back(std::get<std::wstring>(message.fields.at(1)));
            progress.moved += perName;
        } else if (message.fields.at(1) == standin::FieldValue(1)) {
            perName = message.fields.at(3) == standin::FieldValue(1) ? std::get<int>(message.fields.at(2)) : 0;
        } else if (message.fields.at(1) == standin::FieldValue(2)) {
            progress.moved += std::get<int>(message.fields.at(2));
        }
    }
    return progress;
}

TEST_F(InstallationTest, TheConfigurationMovesTheBarByWhatTheImmediateActionAddedAndShowsEachFile) {
    PreparePackage();
    AddCustomActions(testing::KitCustomActions());
    AddActionTexts(testing::KitActionTexts());
    const Scheduled scheduled = RunImmediate();
    ASSERT_EQ(RunStarted(OnLinemenderConfig, L"QZ_LinemenderConfig", scheduled.config), ERROR_SUCCESS);

    const Progress progress = ProgressOf(session_, deferred_);
    EXPECT_EQ(progress.added, 4 * kTicksPerUpdateSet) << "Ini, Again, Keep and New; Other is not selected";
    EXPECT_EQ(progress.moved, progress.added);
    // Every file each set examined, in order: the Ini set's five, app.ini again, the .cfg, the new file.
    ASSERT_EQ(progress.named.size(), 8u);
    EXPECT_EQ(progress.named[5], L"C:\\App\\app.ini");
    EXPECT_EQ(progress.named[6], L"C:\\App\\cfg\\settings.cfg");
    EXPECT_EQ(progress.named[7], L"C:\\App\\new.cfg");
    // The progress dialog and the log show the kit's template with each path.
    std::vector<std::wstring> shown;
    for (const std::wstring& path : progress.named) shown.push_back(L"File: " + path);
    EXPECT_EQ(Holding(standin::InstallerLog(deferred_), L"File: "), shown);
    EXPECT_THAT(standin::LogLines(deferred_), IsEmpty()) << "no debug line without the atom";
    EXPECT_EQ(Files()["App/app.ini"], EditedTree()["App/app.ini"]);
}

TEST_F(InstallationTest, ACancelStopsTheConfigurationWith1602AndRollbackRestoresEveryFileEditedSoFar) {
    struct Case {
        const char* name;
        int cancelAt;   // the configuration's progress or action data message answered with IDCANCEL
        bool atName;    // that message names a file, which then stays as it was
        bool someDone;  // files were edited before the cancel
    };
    // Each set: its action info, then each file's name (the Ini set's five files share its ticks
    // evenly, so no report follows them): messages 1 to 6, then 7 and 8 for Again, 9 and 10 for
    // Keep, 11 and 12 for New.
    const Case cases[] = {
        {"before any file", 1, false, false},
        {"at the first file's name", 2, true, false},
        {"at the fourth file's name", 5, true, true},
        {"at the action info of the second set", 7, false, true},
        {"at the last file of the last set", 12, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparePackage();
        const Scheduled scheduled = RunImmediate();
        deferred_ = standin::CreateSession();
        standin::SetProperty(deferred_, L"CustomActionData", scheduled.config);
        standin::SetDeferred(deferred_, true);
        standin::CancelAtProgressMessage(deferred_, c.cancelAt);

        EXPECT_EQ(OnLinemenderConfig(deferred_), ERROR_INSTALL_USEREXIT);
        EXPECT_THAT(Reported(), IsEmpty());
        const Progress progress = ProgressOf(session_, deferred_);
        EXPECT_LE(progress.moved, progress.added);
        // A cancel answered to a file's name leaves that file as it was (a created one unmade).
        if (c.atName) {
            ASSERT_FALSE(progress.named.empty());
            const std::wstring& stopped = progress.named.back();
            std::string below;
            for (wchar_t ch : stopped.substr(3)) below.push_back(ch == L'\\' ? '/' : static_cast<char>(ch));
            const auto initial = InitialTree.find(below);
            if (initial == InitialTree.end()) {
                EXPECT_FALSE(Exists(stopped)) << below;
            } else {
                EXPECT_EQ(ReadBytes(stopped), initial->second) << below;
            }
        }
        if (c.someDone) {
            EXPECT_NE(Files(), InitialTree) << "files were edited before the cancel";
        } else {
            EXPECT_EQ(Files(), InitialTree);
        }

        EXPECT_EQ(RunDeferred(OnLinemenderRollback, scheduled.rollback), ERROR_SUCCESS);
        EXPECT_EQ(Files(), InitialTree);
        EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
    }
}

}  // namespace
}  // namespace linemender
