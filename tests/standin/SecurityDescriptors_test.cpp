#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "standin/FilesTestSupport.h"
#include "standin/control.h"

namespace standin::testing {
namespace {

using SecurityDescriptorsTest = FilesTest;

const std::vector<AccessEntry> kTwoEntries = {{Account::User, FILE_GENERIC_READ, INHERITED_ACE, false},
                                              {Account::System, FILE_ALL_ACCESS, OBJECT_INHERIT_ACE}};

TEST_F(SecurityDescriptorsTest, DescriptorIsSelfRelativeWithOwnerAndDaclInTheDocumentedLayout) {
    WriteBytes(L"C:\\a.ini", "x");
    SetOwner(L"C:\\a.ini", Owner::System);
    SetDacl(L"C:\\a.ini", kTwoEntries);
    OwnedFile file = Open(L"C:\\a.ini", READ_CONTROL, 0, OPEN_EXISTING);
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(file.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
    SECURITY_DESCRIPTOR_RELATIVE header{};
    std::memcpy(&header, descriptor, sizeof header);
    EXPECT_EQ(header.Control & (SE_SELF_RELATIVE | SE_DACL_PRESENT), SE_SELF_RELATIVE | SE_DACL_PRESENT);
    EXPECT_EQ(static_cast<BYTE*>(descriptor) + header.Owner, owner);
    EXPECT_EQ(static_cast<BYTE*>(descriptor) + header.Dacl, reinterpret_cast<BYTE*>(dacl));
    const std::vector<BYTE> system = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};  // S-1-5-18
    EXPECT_EQ(std::vector<BYTE>(static_cast<BYTE*>(owner), static_cast<BYTE*>(owner) + system.size()), system);

    ASSERT_EQ(dacl->AceCount, 2);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &first));
    ASSERT_TRUE(GetAce(dacl, 1, &second));
    EXPECT_FALSE(GetAce(dacl, 2, &second));
    const auto* denied = static_cast<ACCESS_DENIED_ACE*>(first);
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(second);
    EXPECT_EQ(denied->Header.AceType, ACCESS_DENIED_ACE_TYPE);
    EXPECT_EQ(denied->Header.AceFlags, INHERITED_ACE);
    EXPECT_EQ(denied->Header.AceSize, 8 + 8 + 5 * 4);  // header, mask, SID of five subauthorities
    EXPECT_EQ(static_cast<BYTE*>(first) + denied->Header.AceSize, second);
    EXPECT_EQ(allowed->Mask, FILE_ALL_ACCESS);
    EXPECT_EQ(std::memcmp(&allowed->SidStart, system.data(), system.size()), 0);
    EXPECT_EQ(dacl->AclSize, sizeof(ACL) + denied->Header.AceSize + allowed->Header.AceSize);
    EXPECT_EQ(LocalAllocationCount(), 1);
    LocalFree(descriptor);
    EXPECT_EQ(LocalAllocationCount(), 0);
}

// The caller's buffer receives the bytes GetSecurityInfo hands out; a short one learns the size.
TEST_F(SecurityDescriptorsTest, KernelObjectSecurityFillsTheCallersBufferAndReadsBack) {
    WriteBytes(L"C:\\a.ini", "x");
    SetOwner(L"C:\\a.ini", Owner::System);
    SetDacl(L"C:\\a.ini", kTwoEntries);
    OwnedFile file = Open(L"C:\\a.ini", READ_CONTROL, 0, OPEN_EXISTING);
    constexpr SECURITY_INFORMATION kBoth = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    PSECURITY_DESCRIPTOR given = nullptr;
    ASSERT_EQ(GetSecurityInfo(file.Get(), SE_FILE_OBJECT, kBoth, nullptr, nullptr, nullptr, nullptr, &given),
              ERROR_SUCCESS);
    SECURITY_DESCRIPTOR_RELATIVE header{};
    std::memcpy(&header, given, sizeof header);
    const std::size_t size = header.Dacl + reinterpret_cast<ACL*>(static_cast<BYTE*>(given) + header.Dacl)->AclSize;

    std::vector<BYTE> buffer(8);
    DWORD needed = 0;
    EXPECT_FALSE(GetKernelObjectSecurity(file.Get(), kBoth, buffer.data(), 8, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_EQ(needed, size);
    buffer.assign(needed, 0);
    ASSERT_TRUE(GetKernelObjectSecurity(file.Get(), kBoth, buffer.data(), needed, &needed));
    EXPECT_EQ(std::memcmp(buffer.data(), given, size), 0);
    LocalFree(given);

    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(buffer.data(), &owner, &defaulted));
    EXPECT_EQ(static_cast<BYTE*>(owner), buffer.data() + header.Owner);
    EXPECT_FALSE(defaulted);
    ASSERT_TRUE(GetSecurityDescriptorDacl(buffer.data(), &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    EXPECT_EQ(reinterpret_cast<BYTE*>(dacl), buffer.data() + header.Dacl);

    // Without READ_CONTROL nothing is read; an unknown handle or a descriptor of no known form fails.
    OwnedFile attributesOnly = Open(L"C:\\a.ini", FILE_READ_ATTRIBUTES, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(GetKernelObjectSecurity(attributesOnly.Get(), kBoth, buffer.data(), needed, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(GetKernelObjectSecurity(INVALID_HANDLE_VALUE, kBoth, buffer.data(), needed, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    std::vector<BYTE> garbage(32, 0xEE);
    EXPECT_FALSE(GetSecurityDescriptorOwner(garbage.data(), &owner, &defaulted));
    EXPECT_FALSE(GetSecurityDescriptorDacl(garbage.data(), &present, &dacl, &defaulted));
    EXPECT_EQ(LocalAllocationCount(), 0);
}

TEST_F(SecurityDescriptorsTest, NullDaclIsPresentWithoutAListAndNeedsReadControl) {
    WriteBytes(L"C:\\a.ini", "x");
    SetDacl(L"C:\\a.ini", std::nullopt);
    PACL dacl = reinterpret_cast<PACL>(&dacl);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    OwnedFile blind = Open(L"C:\\a.ini", FILE_READ_ATTRIBUTES, 0, OPEN_EXISTING);
    EXPECT_EQ(GetSecurityInfo(blind.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor),
              ERROR_ACCESS_DENIED);
    blind.Close();
    OwnedFile file = Open(L"C:\\a.ini", GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_EQ(GetSecurityInfo(file.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor),
              ERROR_SUCCESS);
    EXPECT_EQ(dacl, nullptr);
    SECURITY_DESCRIPTOR_RELATIVE header{};
    std::memcpy(&header, descriptor, sizeof header);
    EXPECT_TRUE(header.Control & SE_DACL_PRESENT);
    EXPECT_EQ(header.Owner, 0u);  // not asked for
    LocalFree(descriptor);
}

// What a file gets from its folder, and what SetSecurityInfo does with inherited entries.
TEST_F(SecurityDescriptorsTest, NewFilesTakeTheFoldersDaclAndUnprotectedSetsReinherit) {
    MakeFolder(L"C:\\Data");
    SetOwner(L"C:\\Data", Owner::User);
    GrantAccess(L"C:\\Data", Account::Users, FILE_GENERIC_WRITE, OBJECT_INHERIT_ACE);
    const Dacl folder = DaclOf(L"C:\\Data");
    Open(L"C:\\Data\\made.ini", GENERIC_WRITE, 0, CREATE_NEW);
    WriteBytes(L"C:\\source.ini", "x");
    ASSERT_TRUE(CopyFileW(L"C:\\source.ini", L"C:\\Data\\copied.ini", TRUE));
    for (const wchar_t* path : {L"C:\\Data\\made.ini", L"C:\\Data\\copied.ini"}) {
        EXPECT_EQ(DaclOf(path), folder);
        EXPECT_EQ(EntryOwner(path), Owner::Administrators);
    }

    // The given list: one inherited entry (dropped unless protected) and one of its own.
    WriteBytes(L"C:\\list.ini", "x");
    SetDacl(L"C:\\list.ini", kTwoEntries);
    OwnedFile source = Open(L"C:\\list.ini", READ_CONTROL, 0, OPEN_EXISTING);
    PACL given = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(source.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &given,
                              nullptr, &descriptor),
              ERROR_SUCCESS);
    OwnedFile target = Open(L"C:\\Data\\made.ini", WRITE_DAC, 0, OPEN_EXISTING);
    ASSERT_EQ(SetSecurityInfo(target.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, given,
                              nullptr),
              ERROR_SUCCESS);
    std::vector<AccessEntry> expected = {kTwoEntries[1]};
    for (AccessEntry entry : *folder) {
        entry.flags |= INHERITED_ACE;
        expected.push_back(entry);
    }
    EXPECT_EQ(DaclOf(L"C:\\Data\\made.ini"), expected);
    EXPECT_FALSE(IsDaclProtected(L"C:\\Data\\made.ini"));
    ASSERT_EQ(SetSecurityInfo(target.Get(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              given, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(DaclOf(L"C:\\Data\\made.ini"), kTwoEntries);
    EXPECT_TRUE(IsDaclProtected(L"C:\\Data\\made.ini"));
    LocalFree(descriptor);
}

TEST_F(SecurityDescriptorsTest, SettingTheOwnerNeedsWriteOwnerAndAnAccountLocalSystemMayAssign) {
    struct Case {
        const char* name;
        Account account;
        DWORD access;
        DWORD expected;
        Owner after;
    };
    const Case cases[] = {
        {"system", Account::System, WRITE_OWNER, ERROR_SUCCESS, Owner::System},
        {"administrators", Account::Administrators, WRITE_OWNER, ERROR_SUCCESS, Owner::Administrators},
        {"an ordinary user", Account::User, WRITE_OWNER, ERROR_INVALID_OWNER, Owner::TrustedInstaller},
        {"trusted installer", Account::TrustedInstaller, WRITE_OWNER, ERROR_INVALID_OWNER, Owner::TrustedInstaller},
        {"without write owner", Account::System, WRITE_DAC, ERROR_ACCESS_DENIED, Owner::TrustedInstaller},
    };
    WriteBytes(L"C:\\a.ini", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOwner(L"C:\\a.ini", Owner::TrustedInstaller);
        OwnedFile file = Open(L"C:\\a.ini", c.access, 0, OPEN_EXISTING);
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        const bool system = c.account == Account::System;
        PSID sid = nullptr;
        if (c.account == Account::User) {
            ASSERT_TRUE(AllocateAndInitializeSid(&nt, 5, 21, 1, 2, 3, 1001, 0, 0, 0, &sid));
        } else if (c.account == Account::TrustedInstaller) {
            ASSERT_TRUE(AllocateAndInitializeSid(&nt, 6, 80, 956008885u, 3418522649u, 1831038044u, 1853292631u,
                                                 2271478464u, 0, 0, &sid));
        } else {
            ASSERT_TRUE(AllocateAndInitializeSid(&nt, system ? 1 : 2, system ? 18 : 32, 544, 0, 0, 0, 0, 0, 0, &sid));
        }
        EXPECT_EQ(SetSecurityInfo(file.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, sid, nullptr, nullptr,
                                  nullptr),
                  c.expected);
        EXPECT_EQ(EntryOwner(L"C:\\a.ini"), c.after);
        FreeSid(sid);
    }
}

TEST_F(SecurityDescriptorsTest, AMountPointKeepsTheFoldersOwnerAndDaclAndNeedsAnEmptyFolder) {
    MakeFolder(L"C:\\Data\\cache");
    MakeFolder(L"C:\\Data\\full");
    WriteBytes(L"C:\\Data\\full\\a.ini", "x");
    MakeFolder(L"C:\\Secret");
    WriteBytes(L"C:\\Secret\\key.ini", "k");
    SetOwner(L"C:\\Data\\cache", Owner::System);
    GrantAccess(L"C:\\Data\\cache", Account::Users, FILE_GENERIC_WRITE);
    const Dacl dacl = DaclOf(L"C:\\Data\\cache");
    ASSERT_TRUE(MakeMountPoint(L"C:\\Data\\cache", L"C:\\Secret"));
    EXPECT_EQ(GetFileAttributesW(L"C:\\Data\\cache"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(EntryOwner(L"C:\\Data\\cache"), Owner::System);
    EXPECT_EQ(DaclOf(L"C:\\Data\\cache"), dacl);
    EXPECT_EQ(ReadBytes(L"C:\\Data\\cache\\key.ini"), "k");
    EXPECT_FALSE(MakeMountPoint(L"C:\\Data\\full", L"C:\\Secret"));
    EXPECT_FALSE(MakeMountPoint(L"C:\\Data\\missing", L"C:\\Secret"));
    EXPECT_EQ(GetFileAttributesW(L"C:\\Data\\full"), FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace
}  // namespace standin::testing
