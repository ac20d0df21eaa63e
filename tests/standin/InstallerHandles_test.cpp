// Installer handles: counting what is open, closing, and stale handles.
#include "standin/InstallerTestSupport.h"

namespace standin::testing {
namespace {

using InstallerHandlesTest = HostInstallerTest;

TEST_F(InstallerHandlesTest, CountsRecordsViewsAndDatabasesButNotSessions) {
    EXPECT_EQ(OpenHandleCount(), 0);
    CreateSession();
    EXPECT_EQ(OpenHandleCount(), 0);
    AddTable(session_, L"T", {{L"A", L"i2"}});
    AddRow(session_, L"T", {1});

    const MSIHANDLE database = MsiGetActiveDatabase(session_);
    MSIHANDLE view = 0;
    ASSERT_EQ(MsiDatabaseOpenViewW(database, L"SELECT * FROM `T`", &view), ERROR_SUCCESS);
    ASSERT_EQ(MsiViewExecute(view, 0), ERROR_SUCCESS);
    MSIHANDLE row = 0;
    ASSERT_EQ(MsiViewFetch(view, &row), ERROR_SUCCESS);
    MSIHANDLE names = 0;
    ASSERT_EQ(MsiViewGetColumnInfo(view, MSICOLINFO_NAMES, &names), ERROR_SUCCESS);
    const MSIHANDLE record = MsiCreateRecord(3);
    EXPECT_EQ(OpenHandleCount(), 5);

    MsiViewClose(view);
    EXPECT_EQ(OpenHandleCount(), 5) << "closing a view's query is not closing its handle";
    for (MSIHANDLE handle : {record, names, row, view, database}) EXPECT_EQ(MsiCloseHandle(handle), ERROR_SUCCESS);
    EXPECT_EQ(OpenHandleCount(), 0);
}

TEST_F(InstallerHandlesTest, ClosedHandleIsInvalidAndNotReusedForNewObjects) {
    const MSIHANDLE record = MsiCreateRecord(1);
    ASSERT_EQ(MsiCloseHandle(record), ERROR_SUCCESS);
    EXPECT_EQ(MsiCloseHandle(record), ERROR_INVALID_HANDLE);
    EXPECT_EQ(MsiRecordSetInteger(record, 1, 5), ERROR_INVALID_HANDLE);
    OwnedHandle next(MsiCreateRecord(1));
    EXPECT_NE(next.Get(), record);
    EXPECT_EQ(MsiCloseHandle(0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(MsiCloseHandle(session_ + 1000), ERROR_INVALID_HANDLE);
}

TEST_F(InstallerHandlesTest, ClosedSessionRefusesCallsButStaysVisibleToTests) {
    SetProperty(session_, L"P", L"v");
    ASSERT_EQ(MsiCloseHandle(session_), ERROR_SUCCESS);
    UINT result = 0;
    EXPECT_EQ(Property(session_, L"P", &result), L"");
    EXPECT_EQ(result, ERROR_INVALID_HANDLE);
    EXPECT_EQ(MsiDoActionW(session_, L"QZ_LinemenderConfig"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(MsiGetActiveDatabase(session_), 0u);
    EXPECT_EQ(MsiCloseHandle(session_), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetProperty(session_, L"P"), L"v");
}

TEST_F(InstallerHandlesTest, FailedCloseKeepsTheHandleOpen) {
    const MSIHANDLE record = MsiCreateRecord(0);
    FailNthCall("MsiCloseHandle", 1, ERROR_INVALID_HANDLE_STATE);
    EXPECT_EQ(MsiCloseHandle(record), ERROR_INVALID_HANDLE_STATE);
    EXPECT_EQ(OpenHandleCount(), 1);
    EXPECT_EQ(MsiCloseHandle(record), ERROR_SUCCESS);
    EXPECT_EQ(OpenHandleCount(), 0);
}

TEST_F(InstallerHandlesTest, ResetForgetsEveryHandle) {
    const MSIHANDLE record = MsiCreateRecord(1);
    OpenDatabaseHandle(session_);
    ResetPlatform();
    EXPECT_EQ(OpenHandleCount(), 0);
    EXPECT_EQ(MsiRecordGetFieldCount(record), static_cast<UINT>(-1));
    EXPECT_FALSE(MsiGetMode(session_, MSIRUNMODE_SCHEDULED));
    EXPECT_EQ(MsiDoActionW(session_, L"QZ_LinemenderConfig"), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace standin::testing
