// Database handles of a session and the tables tests put into it.
#include <functional>
#include <stdexcept>

#include "standin/InstallerTestSupport.h"

namespace standin::testing {
namespace {

using InstallerDatabaseTest = HostInstallerTest;

TEST_F(InstallerDatabaseTest, SessionIsNoDatabaseButItsActiveDatabaseIs) {
    EXPECT_EQ(MsiGetDatabaseState(session_), MSIDBSTATE_ERROR);
    OwnedHandle database(MsiGetActiveDatabase(session_));
    ASSERT_NE(database.Get(), 0u);
    EXPECT_EQ(MsiGetDatabaseState(database.Get()), MSIDBSTATE_READ);
    OwnedHandle record(MsiCreateRecord(0));
    EXPECT_EQ(MsiGetDatabaseState(record.Get()), MSIDBSTATE_ERROR);
    EXPECT_EQ(MsiGetDatabaseState(0), MSIDBSTATE_ERROR);
}

TEST_F(InstallerDatabaseTest, EveryActiveDatabaseCallGivesANewHandleOnTheSameTables) {
    AddTable(session_, L"T", {{L"A", L"i2"}});
    AddRow(session_, L"T", {1});
    OwnedHandle first(MsiGetActiveDatabase(session_));
    OwnedHandle second(MsiGetActiveDatabase(session_));
    OwnedHandle third(OpenDatabaseHandle(session_));
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(OpenHandleCount(), 3);
    for (MSIHANDLE database : {first.Get(), second.Get(), third.Get()}) {
        OwnedHandle view;
        EXPECT_EQ(MsiDatabaseOpenViewW(database, L"SELECT * FROM `T`", view.Receive()), ERROR_SUCCESS);
    }
}

TEST_F(InstallerDatabaseTest, DatabaseHandleOutlivesItsSessionHandle) {
    AddTable(session_, L"T", {{L"A", L"i2"}});
    OwnedHandle database(MsiGetActiveDatabase(session_));
    ASSERT_EQ(MsiCloseHandle(session_), ERROR_SUCCESS);
    OwnedHandle view;
    EXPECT_EQ(MsiDatabaseOpenViewW(database.Get(), L"SELECT * FROM `T`", view.Receive()), ERROR_SUCCESS);
}

TEST_F(InstallerDatabaseTest, NoActiveDatabaseWithoutSessionOrUnderFault) {
    EXPECT_EQ(MsiGetActiveDatabase(0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    OwnedHandle database(MsiGetActiveDatabase(session_));
    EXPECT_EQ(MsiGetActiveDatabase(database.Get()), 0u);

    FailNthCall("MsiGetActiveDatabase", 1, ERROR_OUTOFMEMORY);
    EXPECT_EQ(MsiGetActiveDatabase(session_), 0u);
    EXPECT_EQ(GetLastError(), ERROR_OUTOFMEMORY);
    EXPECT_EQ(OpenHandleCount(), 1);
}

TEST_F(InstallerDatabaseTest, MistakesInTableSetUpThrow) {
    AddTable(session_, L"T", {{L"A", L"s72"}, {L"B", L"I4"}});
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"TableTwice",
         [&] {
             AddTable(session_, L"T", {{L"A", L"s72"}});
         }},
        {"UnknownType",
         [&] {
             AddTable(session_, L"U", {{L"A", L"x4"}});
         }},
        {"ColumnTwice",
         [&] {
             AddTable(session_, L"U", {{L"A", L"s72"}, {L"A", L"i2"}});
         }},
        {"RowOfMissingTable", [&] { AddRow(session_, L"U", {1}); }},
        {"TooFewValues", [&] { AddRow(session_, L"T", {std::wstring(L"a")}); }},
        {"IntegerInStringColumn",
         [&] {
             AddRow(session_, L"T", {1, 2});
         }},
        {"TextInIntegerColumn",
         [&] {
             AddRow(session_, L"T", {std::wstring(L"a"), std::wstring(L"2")});
         }},
        {"NoSession", [&] { AddTable(0, L"V", {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.call(), std::invalid_argument);
    }
}

}  // namespace
}  // namespace standin::testing
