#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "standin/control.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

using standin::AccessEntry;
using standin::Account;
using standin::Owner;

class FileTrustTest : public testing::HostTest {
protected:
    // The link itself, opened as the checked walk opens it.
    FileHandle OpenLink(const std::wstring& path, DWORD access = READ_CONTROL | FILE_READ_ATTRIBUTES) {
        DWORD error = 0;
        return FileHandle::OpenWith(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, error);
    }
};

std::vector<AccessEntry> AdminsOnly() {
    return {{Account::System, FILE_ALL_ACCESS}, {Account::Administrators, FILE_ALL_ACCESS}};
}

std::vector<AccessEntry> AdminsAnd(AccessEntry extra) {
    std::vector<AccessEntry> dacl = AdminsOnly();
    dacl.push_back(extra);
    return dacl;
}

TEST_F(FileTrustTest, TrustNeedsATrustedOwnerAndADaclThatLetsNoOtherAccountChangeTheLink) {
    struct Case {
        const char* name;
        Owner owner;
        standin::Dacl dacl;
        bool trusted;
    };
    const DWORD readExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    const Case cases[] = {
        {"system, default dacl", Owner::System, standin::DefaultDacl(), true},
        {"administrators, admins only", Owner::Administrators, AdminsOnly(), true},
        {"trusted installer, admins only", Owner::TrustedInstaller, AdminsOnly(), true},
        {"user owner, admins only", Owner::User, AdminsOnly(), false},
        {"users may write data", Owner::Administrators, AdminsAnd({Account::Users, FILE_WRITE_DATA}), false},
        {"users may append", Owner::Administrators, AdminsAnd({Account::Users, FILE_APPEND_DATA}), false},
        {"user may write attributes", Owner::System, AdminsAnd({Account::User, FILE_WRITE_ATTRIBUTES}), false},
        {"user may write dac", Owner::System, AdminsAnd({Account::User, WRITE_DAC}), false},
        {"user may write owner", Owner::System, AdminsAnd({Account::User, WRITE_OWNER}), false},
        {"everyone generic write", Owner::System, AdminsAnd({Account::Everyone, GENERIC_WRITE}), false},
        {"everyone generic all", Owner::System, AdminsAnd({Account::Everyone, GENERIC_ALL}), false},
        {"users full control", Owner::Administrators, AdminsAnd({Account::Users, FILE_ALL_ACCESS}), false},
        {"users read and execute", Owner::Administrators, AdminsAnd({Account::Users, readExecute}), true},
        {"user may delete only", Owner::Administrators, AdminsAnd({Account::User, DELETE | readExecute}), true},
        {"user denied write", Owner::Administrators, AdminsAnd({Account::User, FILE_ALL_ACCESS, 0, false}), true},
        {"owner rights full", Owner::Administrators, AdminsAnd({Account::OwnerRights, FILE_ALL_ACCESS}), true},
        {"users write, inherit only", Owner::Administrators,
         AdminsAnd({Account::Users, FILE_ALL_ACCESS, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE}), true},
        {"users write, inherited to the link", Owner::Administrators,
         AdminsAnd({Account::Users, FILE_WRITE_DATA, INHERITED_ACE}), false},
        {"users write, inheritable and applying", Owner::Administrators,
         AdminsAnd({Account::Users, FILE_WRITE_DATA, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE}), false},
        {"null dacl", Owner::System, std::nullopt, false},
        {"empty dacl", Owner::Administrators, std::vector<AccessEntry>{}, true},
    };
    MakeFolder(L"C:\\Target");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::MakeLink(L"C:\\link", L"C:\\Target", standin::LinkKind::Junction, c.owner);
        standin::SetDacl(L"C:\\link", c.dacl);
        const FileHandle link = OpenLink(L"C:\\link");
        ASSERT_TRUE(link.IsOpen());
        EXPECT_EQ(link.IsChangeableOnlyByTrustedAccounts(), c.trusted);
    }
    EXPECT_EQ(standin::SidAllocationCount(), 0);
    EXPECT_EQ(standin::LocalAllocationCount(), 0);
}

TEST_F(FileTrustTest, AnUnreadableDescriptorIsNotTrusted) {
    MakeFolder(L"C:\\Target");
    standin::MakeLink(L"C:\\link", L"C:\\Target", standin::LinkKind::Junction, Owner::System);
    EXPECT_FALSE(OpenLink(L"C:\\link", FILE_READ_ATTRIBUTES).IsChangeableOnlyByTrustedAccounts());  // no READ_CONTROL
    standin::FailCallsOn("GetKernelObjectSecurity", L"C:\\link");
    EXPECT_FALSE(OpenLink(L"C:\\link").IsChangeableOnlyByTrustedAccounts());
    standin::ClearFaults();
    standin::FailNthCall("GetAce", 2);
    EXPECT_FALSE(OpenLink(L"C:\\link").IsChangeableOnlyByTrustedAccounts());
    EXPECT_TRUE(OpenLink(L"C:\\link").IsChangeableOnlyByTrustedAccounts());
}

TEST_F(FileTrustTest, AFolderTurnedIntoAMountPointByAUserWithWriteAccessIsNotTrusted) {
    MakeFolder(L"C:\\Data\\cache");
    MakeFolder(L"C:\\Secret");
    standin::SetOwner(L"C:\\Data\\cache", Owner::Administrators);
    standin::GrantAccess(L"C:\\Data\\cache", Account::Users, FILE_GENERIC_WRITE);
    ASSERT_TRUE(standin::MakeMountPoint(L"C:\\Data\\cache", L"C:\\Secret"));
    const FileHandle link = OpenLink(L"C:\\Data\\cache");
    FileInformation information;
    ASSERT_TRUE(link.Facts(information));
    EXPECT_TRUE(information.IsReparsePoint());
    EXPECT_EQ(standin::EntryOwner(L"C:\\Data\\cache"), Owner::Administrators);
    EXPECT_FALSE(link.IsChangeableOnlyByTrustedAccounts());
}

}  // namespace
}  // namespace linemender
