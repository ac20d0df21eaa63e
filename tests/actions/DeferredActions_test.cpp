#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/Exports.h"
#include "platform/RedirectionGuard.h"
#include "standin/control.h"
#include "support/InstallerFixture.h"
#include "support/LogLines.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr wchar_t Product[] = L"{A11CE000-0000-4000-8000-0000000000B0}";
constexpr wchar_t JournalKey[] =
    L"Software\\Norvane\\Setwright\\Linemender Config\\{A11CE000-0000-4000-8000-0000000000B0}";
constexpr wchar_t Sep[] = L"\x0001";

using EntryPoint = UINT(WINAPI*)(MSIHANDLE);

class DeferredActionsTest : public testing::InstallerTest {
protected:
    void SetUp() override {
        ReleaseRedirectionLookup();
        InstallerTest::SetUp();
    }
    void TearDown() override {
        ReleaseRedirectionLookup();
        InstallerTest::TearDown();
    }

    // One file edited by two sets (one backup, one record for the run), one file created, one file
    // edited by a set that keeps its backup.
    void AddPackage() {
        standin::SetProperty(session_, L"ProductCode", Product);
        standin::SetProperty(session_, L"APPDIR", L"C:\\App\\");
        Install(L"Main");
        WriteBytes(L"C:\\App\\a.ini", "a");
        WriteBytes(L"C:\\App\\k.ini", "x");
        AddUpdateSet(
            {.Key = L"Edit", .Component = L"Main", .FileName = L"a.ini", .Directory = L"APPDIR", .Options = 1});
        AddUpdateSet(
            {.Key = L"Again", .Component = L"Main", .FileName = L"a.ini", .Directory = L"APPDIR", .Options = 9});
        AddUpdateSet(
            {.Key = L"New", .Component = L"Main", .FileName = L"new.cfg", .Directory = L"APPDIR", .Options = 1});
        AddUpdateSet(
            {.Key = L"Keep", .Component = L"Main", .FileName = L"k.ini", .Directory = L"APPDIR", .Options = 9});
        AddRule({.LinemendSet = L"Edit", .FindPattern = L"a", .ReplacePattern = L"b", .Options = 0, .Order = 1});
        AddRule({.LinemendSet = L"Again", .FindPattern = L"b", .ReplacePattern = L"c", .Options = 0, .Order = 1});
        AddRule({.LinemendSet = L"New", .FindPattern = L"n=1", .Options = 0x20, .Order = 1, .FileEncoding = 0});
        AddRule({.LinemendSet = L"Keep", .FindPattern = L"x", .ReplacePattern = L"y", .Options = 0, .Order = 1});
    }

    // The text the immediate action schedules for the action.
    std::wstring ScheduledData(const std::wstring& action) {
        EXPECT_EQ(OnLinemenderInstall(session_), ERROR_SUCCESS);
        for (const standin::ScheduledAction& scheduled : standin::ScheduledActions(session_)) {
            if (scheduled.name == action) return scheduled.data;
        }
        ADD_FAILURE() << "not scheduled";
        return {};
    }

    MSIHANDLE DeferredSession(const std::wstring& data) {
        const MSIHANDLE session = standin::CreateSession();
        standin::SetProperty(session, L"CustomActionData", data);
        standin::SetDeferred(session, true);
        return session;
    }

    // The record and backup an interrupted earlier installation left for a.ini: the run's record of
    // it follows as a redundant one.
    void LeaveEarlierRecord() {
        WriteBytes(L"C:\\App\\a.ini.back", "a");
        standin::SetRegistryString(JournalKey, L"C:\\App\\a.ini", L"C:\\App\\a.ini.back");
    }

    // Runs the configuration with logging off, so the journal holds the package's records.
    void Configure() {
        standin::DeleteGlobalAtom(L"QZ_DebugLog");
        configData_ = ScheduledData(L"QZ_LinemenderConfig");
        ASSERT_EQ(OnLinemenderConfig(DeferredSession(configData_)), ERROR_SUCCESS);
    }

    static std::vector<std::wstring> Prefixed(const std::wstring& action, const std::vector<std::wstring>& lines) {
        std::vector<std::wstring> prefixed;
        for (const std::wstring& line : lines) prefixed.push_back(action + L": " + line);
        return prefixed;
    }

    std::wstring configData_;
};

TEST_F(DeferredActionsTest, RollbackLogsTheJournalThenEachEntryInOrder) {
    AddPackage();
    LeaveEarlierRecord();
    Configure();
    EnableDebugLog();
    const MSIHANDLE rollback = DeferredSession(configData_);

    EXPECT_EQ(OnLinemenderRollback(rollback), ERROR_SUCCESS);

    EXPECT_THAT(standin::LogLines(rollback),
                ElementsAreArray(Prefixed(L"QZ_LinemenderRollback",
                                          {L"OnLinemenderRollback start.",
                                           L"CollectData start.",
                                           L"ProductName property",
                                           L"Registry backup entry. File: C:\\App\\a.iniBackup: C:\\App\\a.ini.back" +
                                               std::wstring(Sep) + L"C:\\App\\a_1.ini.back",
                                           L"Registry backup entry. File: C:\\App\\new.cfgBackup: *",
                                           L"Registry backup entry. File: C:\\App\\k.iniBackup: C:\\App\\k.ini.back|1",
                                           L"RollbackTxtFile: C:\\App\\a.ini",
                                           L"Rollback modified file: C:\\App\\a.ini",
                                           L"RestoreBackupFile start: C:\\App\\a.ini",
                                           L"Original path: C:\\App\\a.ini",
                                           L"Backup path: C:\\App\\a.ini.back",
                                           L"Restore backup file successfull.",
                                           L"Rollback redundant backups.",
                                           L"Delete redundant backup: C:\\App\\a_1.ini.back",
                                           L"RollbackTxtFile end.",
                                           L"RollbackTxtFile: C:\\App\\new.cfg",
                                           L"Rollback file built from scratch: C:\\App\\new.cfg",
                                           L"Rollback redundant backups.",
                                           L"RollbackTxtFile end.",
                                           L"RollbackTxtFile: C:\\App\\k.ini",
                                           L"Rollback modified file: C:\\App\\k.ini",
                                           L"RestoreBackupFile start: C:\\App\\k.ini",
                                           L"Original path: C:\\App\\k.ini",
                                           L"Backup path: C:\\App\\k.ini.back",
                                           L"Restore backup file successfull.",
                                           L"Rollback redundant backups.",
                                           L"RollbackTxtFile end.",
                                           L"OnLinemenderRollback end."})));
    EXPECT_EQ(ReadBytes(L"C:\\App\\a.ini"), "a");
    EXPECT_EQ(ReadBytes(L"C:\\App\\k.ini"), "x");
    EXPECT_FALSE(Exists(L"C:\\App\\new.cfg"));
    EXPECT_FALSE(Exists(L"C:\\App\\a.ini.back"));
    EXPECT_FALSE(Exists(L"C:\\App\\a_1.ini.back"));
    EXPECT_FALSE(Exists(L"C:\\App\\k.ini.back"));
    EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
}

TEST_F(DeferredActionsTest, CommitLogsTheJournalThenTheRedundantBackups) {
    AddPackage();
    LeaveEarlierRecord();
    Configure();
    EnableDebugLog();
    const MSIHANDLE commit = DeferredSession(configData_);

    EXPECT_EQ(OnLinemenderCommit(commit), ERROR_SUCCESS);

    EXPECT_THAT(standin::LogLines(commit),
                ElementsAreArray(
                    Prefixed(L"QZ_LinemenderCommit",
                             {L"OnLinemenderCommit start.", L"CollectData start.", L"ProductName property",
                              L"Registry backup entry. File: C:\\App\\a.iniBackup: C:\\App\\a.ini.back" +
                                  std::wstring(Sep) + L"C:\\App\\a_1.ini.back",
                              L"Registry backup entry. File: C:\\App\\new.cfgBackup: *",
                              L"Registry backup entry. File: C:\\App\\k.iniBackup: C:\\App\\k.ini.back|1",
                              L"Delete redundant backup: C:\\App\\a_1.ini.back", L"OnLinemenderCommit end."})));
    EXPECT_EQ(ReadBytes(L"C:\\App\\a.ini"), "c");
    EXPECT_EQ(ReadBytes(L"C:\\App\\new.cfg"), "n=1");
    EXPECT_EQ(ReadBytes(L"C:\\App\\k.ini"), "y");
    EXPECT_FALSE(Exists(L"C:\\App\\a.ini.back"));
    EXPECT_FALSE(Exists(L"C:\\App\\a_1.ini.back"));
    EXPECT_EQ(ReadBytes(L"C:\\App\\k.ini.back"), "x");
    EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
}

// The actions act in the folders of the sets their data holds, resolved as the configuration
// resolved them: a record of a file elsewhere, which no set of this package could have made, is
// left alone, while the package's own records are carried out.
TEST_F(DeferredActionsTest, RollbackAndCommitActOnlyInTheFoldersOfTheirSets) {
    struct Case {
        const char* name;
        EntryPoint entry;
        const wchar_t* action;
        const char* appIni;  // a.ini afterwards
    };
    const Case cases[] = {
        {"Rollback", OnLinemenderRollback, L"QZ_LinemenderRollback", "a"},
        {"Commit", OnLinemenderCommit, L"QZ_LinemenderCommit", "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        AddPackage();
        Configure();
        WriteBytes(L"C:\\Other\\x.ini", "edited elsewhere");
        WriteBytes(L"C:\\Other\\x.ini.back", "planted");
        standin::SetRegistryString(JournalKey, L"C:\\Other\\x.ini", L"C:\\Other\\x.ini.back");
        EnableDebugLog();
        const MSIHANDLE session = DeferredSession(configData_);

        EXPECT_EQ(c.entry(session), ERROR_SUCCESS);

        EXPECT_EQ(ReadBytes(L"C:\\Other\\x.ini"), "edited elsewhere");
        EXPECT_EQ(ReadBytes(L"C:\\Other\\x.ini.back"), "planted");
        EXPECT_EQ(ReadBytes(L"C:\\App\\a.ini"), c.appIni);
        EXPECT_FALSE(Exists(L"C:\\App\\a.ini.back"));
        EXPECT_THAT(standin::LogLines(session),
                    ::testing::Contains(std::wstring(c.action) +
                                        L": Journal record left alone: C:\\Other\\x.ini -> C:\\Other\\x.ini.back"));
    }
}

TEST_F(DeferredActionsTest, WithoutJournalRollbackAndCommitLogOnlyTheirFrameAndDeleteNothing) {
    struct Case {
        const char* name;
        EntryPoint entry;
        const wchar_t* action;
        const wchar_t* start;
        const wchar_t* end;
    };
    const Case cases[] = {
        {"Rollback", OnLinemenderRollback, L"QZ_LinemenderRollback", L"OnLinemenderRollback start.",
         L"OnLinemenderRollback end."},
        {"Commit", OnLinemenderCommit, L"QZ_LinemenderCommit", L"OnLinemenderCommit start.",
         L"OnLinemenderCommit end."},
    };
    AddPackage();
    WriteBytes(L"C:\\App\\a.ini.back", "stray");
    EnableDebugLog();
    const std::wstring data = ScheduledData(L"QZ_LinemenderCommit");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MSIHANDLE session = DeferredSession(data);
        EXPECT_EQ(c.entry(session), ERROR_SUCCESS);
        EXPECT_THAT(standin::LogLines(session), ElementsAreArray(Prefixed(c.action, {c.start, L"CollectData start.",
                                                                                     L"ProductName property", c.end})));
        EXPECT_EQ(ReadBytes(L"C:\\App\\a.ini.back"), "stray");
        EXPECT_EQ(standin::CallCount("DeleteFileW"), 0);
        EXPECT_EQ(standin::CallCount("SetFileInformationByHandle"), 0);
    }
}

TEST_F(DeferredActionsTest, WithoutTheAtomNoEntryPointWritesALine) {
    AddPackage();
    const std::wstring data = ScheduledData(L"QZ_LinemenderConfig");
    EXPECT_THAT(standin::LogLines(session_), IsEmpty());
    // Edits, then undoes them, then finds nothing to commit: every path runs, none logs.
    for (const EntryPoint entry : {OnLinemenderConfig, OnLinemenderRollback, OnLinemenderCommit}) {
        const MSIHANDLE session = DeferredSession(data);
        EXPECT_EQ(entry(session), ERROR_SUCCESS);
        EXPECT_THAT(standin::LogLines(session), IsEmpty());
        EXPECT_THAT(testing::ReportedMessages(session), IsEmpty());
    }
    EXPECT_EQ(ReadBytes(L"C:\\App\\a.ini"), "a");
    EXPECT_FALSE(Exists(L"C:\\App\\new.cfg"));
}

TEST_F(DeferredActionsTest, EachEntryPointSwitchesRedirectionOffForItsRunAndBackOnReturn) {
    AddPackage();
    const std::wstring data = ScheduledData(L"QZ_LinemenderConfig");
    for (const EntryPoint entry : {OnLinemenderConfig, OnLinemenderRollback, OnLinemenderCommit}) {
        const auto before = standin::RedirectionCalls().size();
        EXPECT_EQ(entry(DeferredSession(data)), ERROR_SUCCESS);
        const auto calls = standin::RedirectionCalls();
        ASSERT_EQ(calls.size(), before + 2);
        EXPECT_TRUE(calls[before].disable);
        EXPECT_FALSE(calls[before + 1].disable);
        EXPECT_EQ(calls[before + 1].value, calls[before].value);
        EXPECT_FALSE(standin::RedirectionDisabled());
    }
}

TEST_F(DeferredActionsTest, ConfigurationLogsItsFrameAndSucceedsWithEmptyOrMissingData) {
    EnableDebugLog();
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "empty");
        const MSIHANDLE session = standin::CreateSession();
        standin::SetDeferred(session, true);
        if (!missing) standin::SetProperty(session, L"CustomActionData", L"");
        EXPECT_EQ(OnLinemenderConfig(session), ERROR_SUCCESS);
        const auto lines = standin::LogLines(session);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), L"QZ_LinemenderConfig: OnLinemenderConfig start.");
        EXPECT_EQ(lines.back(), L"QZ_LinemenderConfig: OnLinemenderConfig end.");
        EXPECT_FALSE(standin::RegistryKeyExists(L"Software\\Norvane"));
    }
}

TEST_F(DeferredActionsTest, ConfigurationAfterTheDataReaderInTheSameSessionWorksOnEveryRow) {
    standin::SetProperty(session_, L"ProductCode", Product);
    standin::SetProperty(session_, L"APPDIR", L"C:\\App\\");
    LeaveAlone(L"Main");  // the immediate action would leave the set out
    WriteBytes(L"C:\\App\\a.ini", "a");
    AddUpdateSet({.Key = L"Edit", .Component = L"Main", .FileName = L"a.ini", .Directory = L"APPDIR", .Options = 1});
    AddRule({.LinemendSet = L"Edit", .FindPattern = L"a", .ReplacePattern = L"b", .Options = 0, .Order = 1});

    EXPECT_EQ(TestLinemendDataReader(session_), ERROR_SUCCESS);
    standin::SetDeferred(session_, true);
    EXPECT_EQ(OnLinemenderConfig(session_), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(L"C:\\App\\a.ini"), "b");
    EXPECT_EQ(standin::CallCount("MsiGetComponentStateW"), 0);
}

// The separators of the data text inside a pattern reach the configuration action as they were.
TEST_F(DeferredActionsTest, PatternsHoldingTheSeparatorsArriveIntact) {
    standin::SetProperty(session_, L"ProductCode", Product);
    standin::SetProperty(session_, L"APPDIR", L"C:\\App\\");
    Install(L"Main");
    WriteBytes(L"C:\\App\\a.ini", "k=\x01\x02\x03\x04;");
    AddUpdateSet({.Key = L"Edit", .Component = L"Main", .FileName = L"a.ini", .Directory = L"APPDIR", .Options = 1});
    AddRule({.LinemendSet = L"Edit",
             .FindPattern = L"\x0001\x0002\x0003\x0004",
             .ReplacePattern = L"\x0003\x0001v\x0002",
             .Options = 0,
             .Order = 1});

    EXPECT_EQ(OnLinemenderConfig(DeferredSession(ScheduledData(L"QZ_LinemenderConfig"))), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(L"C:\\App\\a.ini"), "k=\x03\x01v\x02;");
}

TEST_F(DeferredActionsTest, ConfigurationReturnsTheFailureOfAStoppingSet) {
    standin::SetProperty(session_, L"ProductCode", Product);
    standin::SetProperty(session_, L"APPDIR", L"C:\\App\\");
    Install(L"Main");
    WriteBytes(L"C:\\App\\a.ini", "a");
    AddUpdateSet({.Key = L"Edit", .Component = L"Main", .FileName = L"a.ini", .Directory = L"APPDIR", .Options = 0x11});
    AddRule({.LinemendSet = L"Edit", .FindPattern = L"(", .ReplacePattern = L"b", .Options = 1, .Order = 1});
    const std::wstring data = ScheduledData(L"QZ_LinemenderConfig");
    EXPECT_EQ(OnLinemenderConfig(DeferredSession(data)), ERROR_INSTALL_FAILURE);
    EXPECT_EQ(ReadBytes(L"C:\\App\\a.ini"), "a");
}

}  // namespace
}  // namespace linemender
