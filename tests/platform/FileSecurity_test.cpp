#include "platform/FileSecurity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/control.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

using standin::AccessEntry;
using standin::Account;
using standin::Owner;

class FileSecurityTest : public testing::HostTest {
protected:
    FileHandle Open(const std::wstring& path, DWORD access, DWORD disposition = OPEN_EXISTING) {
        DWORD error = 0;
        return FileHandle::OpenWith(path, access, 0, disposition, FILE_ATTRIBUTE_NORMAL, error);
    }
    static constexpr DWORD kSetBoth = WRITE_DAC | WRITE_OWNER;
};

const std::vector<AccessEntry> kRestricted = {{Account::System, FILE_ALL_ACCESS},
                                              {Account::User, FILE_GENERIC_READ, 0, false},
                                              {Account::Administrators, FILE_GENERIC_READ}};

TEST_F(FileSecurityTest, CopyGivesTheTargetsDaclProtectedAndItsOwnerWhereAllowed) {
    struct Case {
        const char* name;
        Owner owner;
        standin::Dacl dacl;
        Owner expectedOwner;  // an owner LocalSystem may not assign leaves the creator's
    };
    const Case cases[] = {
        {"restricted, system owner", Owner::System, kRestricted, Owner::System},
        {"restricted, user owner", Owner::User, kRestricted, Owner::Administrators},
        {"trusted installer owner", Owner::TrustedInstaller, standin::DefaultDacl(), Owner::Administrators},
        {"null dacl", Owner::System, std::nullopt, Owner::System},
        {"empty dacl", Owner::Administrators, std::vector<AccessEntry>{}, Owner::Administrators},
    };
    MakeFolder(L"C:\\Open");
    standin::GrantAccess(L"C:\\Open", Account::Everyone, FILE_GENERIC_READ, OBJECT_INHERIT_ACE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(L"C:\\Open\\secret.ini", "password=1");
        standin::SetOwner(L"C:\\Open\\secret.ini", c.owner);
        standin::SetDacl(L"C:\\Open\\secret.ini", c.dacl);
        const FileSecurity security = FileSecurity::Of(Open(L"C:\\Open\\secret.ini", READ_CONTROL));
        ASSERT_TRUE(security.IsRead());

        FileHandle copy = Open(L"C:\\Open\\secret.ini.back", GENERIC_WRITE | kSetBoth, CREATE_NEW);
        ASSERT_TRUE(copy.IsOpen());
        ASSERT_NE(standin::DaclOf(L"C:\\Open\\secret.ini.back"), c.dacl);  // the folder's, before
        EXPECT_TRUE(security.ApplyTo(copy));
        EXPECT_EQ(standin::DaclOf(L"C:\\Open\\secret.ini.back"), c.dacl);
        EXPECT_TRUE(standin::IsDaclProtected(L"C:\\Open\\secret.ini.back"));
        EXPECT_EQ(standin::EntryOwner(L"C:\\Open\\secret.ini.back"), c.expectedOwner);
        copy.Close();
        ASSERT_TRUE(DeleteFileW(L"C:\\Open\\secret.ini.back"));
    }
    EXPECT_EQ(standin::LocalAllocationCount(), 0);
}

TEST_F(FileSecurityTest, ARefusedDaclFailsWhileARefusedOwnerDoesNot) {
    struct Case {
        const char* name;
        DWORD access;  // of the copy's open
        standin::Fault fault;
        bool applied;
    };
    const Case cases[] = {
        {"every right", GENERIC_WRITE | kSetBoth, {}, true},
        {"no write dac", GENERIC_WRITE | WRITE_OWNER, {}, false},
        {"no write owner: the owner stays", GENERIC_WRITE | WRITE_DAC, {}, true},
        {"dacl refused", GENERIC_WRITE | kSetBoth, {"SetSecurityInfo", L"", 1, false, ERROR_ACCESS_DENIED}, false},
        {"owner refused", GENERIC_WRITE | kSetBoth, {"SetSecurityInfo", L"", 2, false, ERROR_PRIVILEGE_NOT_HELD}, true},
        {"owner fails otherwise", GENERIC_WRITE | kSetBoth, {"SetSecurityInfo", L"", 2, false, ERROR_INVALID_HANDLE},
         false},
    };
    WriteBytes(L"C:\\a.ini", "x");
    standin::SetOwner(L"C:\\a.ini", Owner::System);
    standin::SetDacl(L"C:\\a.ini", kRestricted);
    const FileSecurity security = FileSecurity::Of(Open(L"C:\\a.ini", READ_CONTROL));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ClearFaults();
        if (!c.fault.function.empty()) standin::InjectFault(c.fault);
        FileHandle copy = Open(L"C:\\b.ini", c.access, CREATE_NEW);
        ASSERT_TRUE(copy.IsOpen());
        EXPECT_EQ(security.ApplyTo(copy), c.applied);
        copy.Close();
        ASSERT_TRUE(DeleteFileW(L"C:\\b.ini"));
    }
}

TEST_F(FileSecurityTest, NothingIsReadWithoutReadControlAndNothingReadAppliesNothing) {
    WriteBytes(L"C:\\a.ini", "x");
    EXPECT_FALSE(FileSecurity::Of(Open(L"C:\\a.ini", FILE_READ_ATTRIBUTES)).IsRead());
    FileHandle copy = Open(L"C:\\b.ini", GENERIC_WRITE | kSetBoth, CREATE_NEW);
    const auto before = standin::DaclOf(L"C:\\b.ini");
    EXPECT_FALSE(FileSecurity{}.ApplyTo(copy));
    EXPECT_EQ(standin::DaclOf(L"C:\\b.ini"), before);
    EXPECT_EQ(standin::LocalAllocationCount(), 0);
}

}  // namespace
}  // namespace linemender
