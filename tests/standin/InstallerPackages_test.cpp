// Package files: MsiOpenDatabaseW opens a saved package read-only, MsiOpenPackageExW a session on
// it, by path or by an open database's handle, with the Property table as its properties.
#include <filesystem>

#include "standin/InstallerTestSupport.h"
#include "support/HostFixture.h"

namespace standin::testing {
namespace {

class InstallerPackagesTest : public linemender::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeFolder(L"C:\\pkg");
        const MSIHANDLE source = CreateSession();
        AddTable(source, L"Property", {{L"Property", L"s72"}, {L"Value", L"l0"}});
        AddRow(source, L"Property", {std::wstring(L"PORT"), std::wstring(L"8080")});
        AddTable(source, L"Thing", {{L"Name", L"s72"}});
        AddRow(source, L"Thing", {std::wstring(L"one")});
        SavePackage(source, L"C:\\pkg\\app.msi");
        // A later change of the session's database is not in the saved file.
        AddRow(source, L"Thing", {std::wstring(L"two")});
    }

    static int RowCount(MSIHANDLE database) {
        OwnedHandle view;
        if (MsiDatabaseOpenViewW(database, L"SELECT * FROM `Thing`", view.Receive()) != ERROR_SUCCESS) return -1;
        MsiViewExecute(view.Get(), 0);
        int rows = 0;
        for (OwnedHandle record; MsiViewFetch(view.Get(), record.Receive()) == ERROR_SUCCESS; record = OwnedHandle())
            ++rows;
        return rows;
    }
};

TEST_F(InstallerPackagesTest, DatabaseOpensReadOnlyAsSaved) {
    OwnedHandle database;
    ASSERT_EQ(MsiOpenDatabaseW(L"c:\\PKG\\..\\pkg\\app.msi", MSIDBOPEN_READONLY, database.Receive()), ERROR_SUCCESS);
    EXPECT_EQ(MsiGetDatabaseState(database.Get()), MSIDBSTATE_READ);
    EXPECT_EQ(RowCount(database.Get()), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(HostPath(L"C:\\pkg\\app.msi")));
}

TEST_F(InstallerPackagesTest, OpeningFailsForOtherModesMissingFilesAndFaults) {
    MSIHANDLE database = 0;
    EXPECT_EQ(MsiOpenDatabaseW(L"C:\\pkg\\app.msi", reinterpret_cast<LPCWSTR>(1), &database), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MsiOpenDatabaseW(L"C:\\pkg\\none.msi", MSIDBOPEN_READONLY, &database), ERROR_OPEN_FAILED);
    FailCallsOn("MsiOpenDatabaseW", L"C:\\pkg\\app.msi");
    EXPECT_EQ(MsiOpenDatabaseW(L"C:\\pkg\\app.msi", MSIDBOPEN_READONLY, &database), ERROR_OPEN_FAILED);
    ClearFaults();
    std::filesystem::remove(HostPath(L"C:\\pkg\\app.msi"));
    EXPECT_EQ(MsiOpenDatabaseW(L"C:\\pkg\\app.msi", MSIDBOPEN_READONLY, &database), ERROR_OPEN_FAILED);
    EXPECT_EQ(MsiOpenPackageExW(L"C:\\pkg\\app.msi", 0, &database), ERROR_INSTALL_PACKAGE_OPEN_FAILED);
    EXPECT_EQ(OpenHandleCount(), 0);
}

TEST_F(InstallerPackagesTest, PackageSessionOnADatabaseHandleHasThePropertyTable) {
    OwnedHandle database;
    ASSERT_EQ(MsiOpenDatabaseW(L"C:\\pkg\\app.msi", MSIDBOPEN_READONLY, database.Receive()), ERROR_SUCCESS);
    const std::wstring handleText = L"#" + std::to_wstring(database.Get());
    MSIHANDLE session = 0;
    ASSERT_EQ(MsiOpenPackageExW(handleText.c_str(), MSIOPENPACKAGEFLAGS_IGNOREMACHINESTATE, &session), ERROR_SUCCESS);
    EXPECT_EQ(Property(session, L"PORT"), L"8080");
    EXPECT_EQ(MsiSetPropertyW(session, L"PORT", L"9090"), ERROR_SUCCESS);
    EXPECT_EQ(Property(session, L"PORT"), L"9090");
    OwnedHandle active(MsiGetActiveDatabase(session));
    EXPECT_EQ(RowCount(active.Get()), 1);
    EXPECT_EQ(OpenHandleCount(), 3);  // database, active database, the session
    EXPECT_EQ(MsiCloseHandle(session), ERROR_SUCCESS);
    EXPECT_EQ(OpenHandleCount(), 2);
    EXPECT_EQ(MsiOpenPackageExW(L"#999", 0, &session), ERROR_INSTALL_PACKAGE_OPEN_FAILED);
    EXPECT_EQ(MsiOpenPackageExW(handleText.c_str(), 2, &session), ERROR_INVALID_PARAMETER);
}

TEST_F(InstallerPackagesTest, PackageSessionByPathSeesTheSavedFile) {
    OwnedHandle session;
    ASSERT_EQ(MsiOpenPackageExW(L"C:\\pkg\\app.msi", 0, session.Receive()), ERROR_SUCCESS);
    EXPECT_EQ(Property(session.Get(), L"PORT"), L"8080");
}

}  // namespace
}  // namespace standin::testing
