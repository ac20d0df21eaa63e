#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/FileSecurity.h"
#include "platform/FileSystem.h"
#include "standin/control.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

class FileCreateTest : public testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeFolder(L"C:\\Data");
        MakeFolder(L"C:\\Secret");
    }
    // The folder as FileSystem.h says to open it for CreateIn.
    FileHandle OpenFolder(const std::wstring& path) {
        DWORD error = 0;
        return FileHandle::OpenWith(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, error);
    }
    static constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE | WRITE_DAC | WRITE_OWNER;
};

TEST_F(FileCreateTest, CreatesOnlyAFreeNameTakenExactly) {
    struct Case {
        const char* name;
        std::wstring fileName;
        DWORD error;
    };
    WriteBytes(L"C:\\Data\\taken.ini", "old");
    standin::MakeLink(L"C:\\Data\\dangling.ini", L"C:\\Secret\\made.ini", standin::LinkKind::FileSymbolicLink,
                      standin::Owner::User);
    const Case cases[] = {
        {"free name", L"new.ini", ERROR_SUCCESS},
        {"trailing dot is a name of its own", L"taken.ini.", ERROR_SUCCESS},
        {"trailing space is a name of its own", L"taken.ini ", ERROR_SUCCESS},
        {"taken name", L"taken.ini", ERROR_FILE_EXISTS},
        {"dangling link", L"dangling.ini", ERROR_FILE_EXISTS},
        {"empty", L"", ERROR_INVALID_NAME},
        {"a path below", L"sub\\a.ini", ERROR_INVALID_NAME},
        {"a path up", L"..\\Secret\\a.ini", ERROR_INVALID_NAME},
        {"a forward slash", L"sub/a.ini", ERROR_INVALID_NAME},
        {"a wildcard", L"a*.ini", ERROR_INVALID_NAME},
    };
    const FileHandle folder = OpenFolder(L"C:\\Data");
    ASSERT_TRUE(folder.IsOpen());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD error = 0xDEAD;
        FileHandle file = FileHandle::CreateIn(folder, c.fileName, kAccess, FILE_ATTRIBUTE_NORMAL, error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(file.IsOpen(), c.error == ERROR_SUCCESS);
        if (file.IsOpen()) {
            EXPECT_TRUE(file.Write("new", 3));
            file.Close();
            EXPECT_EQ(ReadBytes(L"\\\\?\\C:\\Data\\" + c.fileName), "new");
        }
    }
    EXPECT_EQ(ReadBytes(L"C:\\Data\\taken.ini"), "old");
    EXPECT_FALSE(Exists(L"C:\\Secret\\made.ini"));
    EXPECT_EQ(standin::OpenFileHandleCount(), 1);  // the folder
}

TEST_F(FileCreateTest, AFolderSwappedForALinkAfterItsOpenStillReceivesTheFile) {
    const FileHandle folder = OpenFolder(L"C:\\Data");
    std::filesystem::rename(standin::HostPath(L"C:\\Data"), standin::HostPath(L"C:\\Moved"));
    standin::MakeLink(L"C:\\Data", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::User);
    DWORD error = 0;
    FileHandle file = FileHandle::CreateIn(folder, L"a.ini.back", kAccess, FILE_ATTRIBUTE_NORMAL, error);
    ASSERT_TRUE(file.IsOpen()) << error;
    EXPECT_TRUE(file.Write("kept", 4));
    EXPECT_EQ(file.FinalPath(), L"C:\\Moved\\a.ini.back");
    file.Close();
    EXPECT_EQ(ReadBytes(L"C:\\Moved\\a.ini.back"), "kept");
    EXPECT_FALSE(Exists(L"C:\\Secret\\a.ini.back"));
}

TEST_F(FileCreateTest, ANewFileTakesTheFoldersDaclUntilGivenItsTargets) {
    standin::GrantAccess(L"C:\\Data", standin::Account::Users, FILE_GENERIC_READ, OBJECT_INHERIT_ACE);
    WriteBytes(L"C:\\Data\\secret.ini", "password");
    const std::vector<standin::AccessEntry> restricted = {{standin::Account::System, FILE_ALL_ACCESS}};
    standin::SetDacl(L"C:\\Data\\secret.ini", restricted);
    const FileHandle folder = OpenFolder(L"C:\\Data");
    DWORD error = 0;
    FileHandle backup = FileHandle::CreateIn(folder, L"secret.ini.back", kAccess, FILE_ATTRIBUTE_NORMAL, error);
    ASSERT_TRUE(backup.IsOpen());
    EXPECT_EQ(standin::DaclOf(L"C:\\Data\\secret.ini.back"), standin::DaclOf(L"C:\\Data"));
    DWORD ignored = 0;
    const FileHandle target = FileHandle::OpenWith(L"C:\\Data\\secret.ini", READ_CONTROL, FILE_SHARE_READ,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, ignored);
    EXPECT_TRUE(FileSecurity::Of(target).ApplyTo(backup));
    EXPECT_EQ(standin::DaclOf(L"C:\\Data\\secret.ini.back"), restricted);
}

TEST_F(FileCreateTest, AFailureArrivesAsItsWin32Code) {
    struct Case {
        const char* name;
        DWORD injected;
        DWORD error;
    };
    const Case cases[] = {
        {"disk full", ERROR_DISK_FULL, ERROR_DISK_FULL},
        {"access denied", 0, ERROR_ACCESS_DENIED},
        {"a code without a status of its own", ERROR_WRITE_FAULT, ERROR_WRITE_FAULT},
    };
    const FileHandle folder = OpenFolder(L"C:\\Data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ClearFaults();
        standin::FailCallsOn("NtCreateFile", L"C:\\Data\\a.ini", c.injected);
        DWORD error = 0;
        EXPECT_FALSE(FileHandle::CreateIn(folder, L"a.ini", kAccess, FILE_ATTRIBUTE_NORMAL, error).IsOpen());
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(Exists(L"C:\\Data\\a.ini"));
    }
    DWORD error = 0;
    EXPECT_FALSE(FileHandle::CreateIn(FileHandle{}, L"a.ini", kAccess, FILE_ATTRIBUTE_NORMAL, error).IsOpen());
    EXPECT_EQ(error, ERROR_INVALID_HANDLE);  // no folder held
}

}  // namespace
}  // namespace linemender
