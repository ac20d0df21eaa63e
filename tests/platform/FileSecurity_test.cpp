#include "platform/FileSecurity.h"

#include <gtest/gtest.h>

#include <optional>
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

// A DACL too long for the first buffer is read whole all the same.
TEST_F(FileSecurityTest, ADaclOfManyEntriesIsReadWhole) {
    std::vector<AccessEntry> many;
    for (DWORD mask = 1; many.size() < 100; ++mask) many.push_back({Account::Users, mask});
    WriteBytes(L"C:\\a.ini", "x");
    standin::SetOwner(L"C:\\a.ini", Owner::System);
    standin::SetDacl(L"C:\\a.ini", many);
    const FileSecurity security = FileSecurity::Of(Open(L"C:\\a.ini", READ_CONTROL));
    ASSERT_TRUE(security.IsRead());
    ASSERT_NE(security.Dacl(), nullptr);
    EXPECT_EQ(security.Dacl()->AceCount, many.size());
    FileHandle copy = Open(L"C:\\b.ini", GENERIC_WRITE | kSetBoth, CREATE_NEW);
    EXPECT_TRUE(security.ApplyTo(copy));
    EXPECT_EQ(standin::DaclOf(L"C:\\b.ini"), standin::Dacl(many));
    EXPECT_EQ(standin::EntryOwner(L"C:\\b.ini"), Owner::System);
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
        std::optional<standin::Dacl> created;
        standin::AfterNthCall("NtCreateFile", 1, [&] {
            if (Exists(L"C:\\Open\\secret.ini.back")) created = standin::DaclOf(L"C:\\Open\\secret.ini.back");
        });
        FileHandle copy = Open(L"C:\\b.ini", c.access, CREATE_NEW);
        ASSERT_TRUE(copy.IsOpen());
        EXPECT_EQ(security.ApplyTo(copy), c.applied);
        copy.Close();
        ASSERT_TRUE(DeleteFileW(L"C:\\b.ini"));
    }
}

// A file created with a target's security has its owner and DACL from its first moment: no
// instant with the folder's inheritable entries, however the system lets the owner be given.
TEST_F(FileSecurityTest, CreationGivesTheNewFileTheTargetsDaclProtectedAndItsOwnerWhereAllowed) {
    struct Case {
        const char* name;
        Owner owner;
        standin::Dacl dacl;
        standin::Fault fault;
        Owner expectedOwner;  // an owner LocalSystem may not assign leaves the creator's
        bool atCreation;      // whether the first creation call gave the DACL
    };
    const standin::Fault none{};
    const standin::Fault markRefused{"SetSecurityDescriptorControl", L"", 1, false, ERROR_INVALID_PARAMETER};
    const Case cases[] = {
        {"restricted, system owner", Owner::System, kRestricted, none, Owner::System, true},
        // Refused at creation for its owner: made as the creator's, the DACL set right after.
        {"restricted, user owner", Owner::User, kRestricted, none, Owner::Administrators, false},
        {"trusted installer owner", Owner::TrustedInstaller, standin::DefaultDacl(), none, Owner::Administrators,
         false},
        {"null dacl", Owner::System, std::nullopt, none, Owner::System, true},
        {"empty dacl", Owner::Administrators, std::vector<AccessEntry>{}, none, Owner::Administrators, true},
        // Without the mark the descriptor would take the folder's entries: the DACL is set after.
        {"descriptor not markable", Owner::System, kRestricted, markRefused, Owner::System, false},
    };
    MakeFolder(L"C:\\Open");
    standin::GrantAccess(L"C:\\Open", Account::Everyone, FILE_GENERIC_READ, OBJECT_INHERIT_ACE);
    DWORD error = 0;
    const FileHandle folder = FileHandle::OpenWith(L"C:\\Open", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, error);
    ASSERT_TRUE(folder.IsOpen());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ClearFaults();
        WriteBytes(L"C:\\Open\\secret.ini", "password=1");
        standin::SetOwner(L"C:\\Open\\secret.ini", c.owner);
        standin::SetDacl(L"C:\\Open\\secret.ini", c.dacl);
        const FileSecurity security = FileSecurity::Of(Open(L"C:\\Open\\secret.ini", READ_CONTROL));
        ASSERT_TRUE(security.IsRead());
        if (!c.fault.function.empty()) standin::InjectFault(c.fault);
        std::optional<standin::Dacl> created;
        standin::AfterNthCall("NtCreateFile", 1, [&] {
            if (Exists(L"C:\\Open\\secret.ini.back")) created = standin::DaclOf(L"C:\\Open\\secret.ini.back");
        });

        FileHandle copy = security.CreateIn(folder, L"secret.ini.back", GENERIC_READ | GENERIC_WRITE | DELETE | kSetBoth,
                                            FILE_ATTRIBUTE_NORMAL, error);
        ASSERT_TRUE(copy.IsOpen());
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(standin::DaclOf(L"C:\\Open\\secret.ini.back"), c.dacl);
        EXPECT_TRUE(standin::IsDaclProtected(L"C:\\Open\\secret.ini.back"));
        EXPECT_EQ(standin::EntryOwner(L"C:\\Open\\secret.ini.back"), c.expectedOwner);
        copy.Close();  // the stand-in's next call: the hook has run
        if (c.atCreation) {
            EXPECT_EQ(created, std::optional<standin::Dacl>(c.dacl));
        }
        ASSERT_TRUE(DeleteFileW(L"C:\\Open\\secret.ini.back"));
    }
    EXPECT_EQ(standin::LocalAllocationCount(), 0);
}

TEST_F(FileSecurityTest, ACreationThatCannotGiveTheDaclLeavesNoFile) {
    struct Case {
        const char* name;
        Owner owner;
        standin::Fault fault;
        DWORD error;  // as the creation answers it
    };
    const Case cases[] = {
        {"creation refused", Owner::System, {"NtCreateFile", L"", 1, false, ERROR_ACCESS_DENIED}, ERROR_ACCESS_DENIED},
        {"name taken", Owner::System, {"NtCreateFile", L"", 1, false, ERROR_FILE_EXISTS}, ERROR_FILE_EXISTS},
        // The owner refused at creation: made without it, then the DACL refused too.
        {"dacl refused after the owner", Owner::User, {"SetSecurityInfo", L"", 1, false, ERROR_ACCESS_DENIED},
         ERROR_SUCCESS},
    };
    WriteBytes(L"C:\\a.ini", "x");
    standin::SetDacl(L"C:\\a.ini", kRestricted);
    DWORD error = 0;
    const FileHandle folder = FileHandle::OpenWith(L"C:\\", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, error);
    ASSERT_TRUE(folder.IsOpen());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ClearFaults();
        standin::SetOwner(L"C:\\a.ini", c.owner);
        const FileSecurity security = FileSecurity::Of(Open(L"C:\\a.ini", READ_CONTROL));
        standin::InjectFault(c.fault);
        const FileHandle copy =
            security.CreateIn(folder, L"b.ini", GENERIC_READ | GENERIC_WRITE | DELETE | kSetBoth, 0, error);
        EXPECT_FALSE(copy.IsOpen());
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(Exists(L"C:\\b.ini"));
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
