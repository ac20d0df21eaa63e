#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "standin/FilesTestSupport.h"
#include "standin/control.h"

namespace standin::testing {
namespace {

constexpr DWORD LookOnly = READ_CONTROL | FILE_READ_ATTRIBUTES;
constexpr DWORD OpenLink = FILE_FLAG_OPEN_REPARSE_POINT;
constexpr DWORD OpenFolder = FILE_FLAG_BACKUP_SEMANTICS;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class FilesLinksTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        WriteBytes(L"C:\\Secret\\victim.ini", "secret");
        MakeFolder(L"C:\\App");
    }

    BY_HANDLE_FILE_INFORMATION Info(HANDLE handle) {
        BY_HANDLE_FILE_INFORMATION info{};
        EXPECT_TRUE(GetFileInformationByHandle(handle, &info));
        return info;
    }

    // The owner GetSecurityInfo reports, as one of control.h's accounts.
    std::string OwnerName(HANDLE handle) {
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
            return "<failed>";
        }
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        struct Known {
            const char* name;
            BYTE count;
            DWORD rids[6];
        };
        const Known known[] = {
            {"System", 1, {SECURITY_LOCAL_SYSTEM_RID}},
            {"Administrators", 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}},
            {"TrustedInstaller", 6, {80, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u}},
        };
        std::string name = "other";
        for (const Known& k : known) {
            PSID sid = nullptr;
            EXPECT_TRUE(AllocateAndInitializeSid(&nt, k.count, k.rids[0], k.rids[1], k.rids[2], k.rids[3], k.rids[4],
                                                 k.rids[5], 0, 0, &sid));
            if (EqualSid(owner, sid)) name = k.name;
            FreeSid(sid);
        }
        LocalFree(descriptor);
        return name;
    }
};

TEST_F(FilesLinksTest, OpensFollowLinksUnlessAskedForTheLinkItself) {
    MakeLink(L"C:\\App\\data", L"C:\\Secret", LinkKind::Junction, Owner::User);
    MakeLink(L"C:\\App\\app.ini", L"C:\\Secret\\victim.ini", LinkKind::FileSymbolicLink, Owner::User);

    for (const wchar_t* path : {L"C:\\App\\data\\victim.ini", L"C:\\App\\app.ini"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(path)));
        OwnedFile followed = Open(path, GENERIC_READ, 0, OPEN_EXISTING);
        ASSERT_TRUE(followed.IsOpen());
        EXPECT_EQ(ReadAll(followed.Get()), "secret");
    }

    DWORD error = 0;
    OwnedFile link = Open(L"C:\\App\\app.ini", GENERIC_READ, 0, OPEN_EXISTING, &error, OpenLink);
    ASSERT_TRUE(link.IsOpen());
    EXPECT_EQ(Info(link.Get()).dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, FILE_ATTRIBUTE_REPARSE_POINT);
    char byte = 0;
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(link.Get(), &byte, 1, &read, nullptr));  // the link holds no data of its own

    // A folder link is a folder: it takes FILE_FLAG_BACKUP_SEMANTICS, like any folder.
    EXPECT_EQ(OpenError(L"C:\\App\\data", LookOnly, ShareAll, OPEN_EXISTING, OpenLink), ERROR_ACCESS_DENIED);
    OwnedFile folderLink = Open(L"C:\\App\\data", LookOnly, ShareAll, OPEN_EXISTING, nullptr, OpenLink | OpenFolder);
    ASSERT_TRUE(folderLink.IsOpen());
    EXPECT_EQ(Info(folderLink.Get()).dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(FilesLinksTest, CreateNewWithoutFollowingRefusesAnyLinkEvenADanglingOne) {
    MakeLink(L"C:\\App\\app.ini.back", L"C:\\Secret\\new.ini", LinkKind::FileSymbolicLink, Owner::User);
    EXPECT_EQ(OpenError(L"C:\\App\\app.ini.back", GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | OpenLink),
              ERROR_FILE_EXISTS);
    EXPECT_FALSE(Exists(L"C:\\Secret\\new.ini"));
    EXPECT_EQ(OpenError(L"C:\\App\\app.ini.back", GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | OpenLink),
              ERROR_ACCESS_DENIED);
}

TEST_F(FilesLinksTest, AttributesAndSearchesReportTheLinkItselfWithItsTag) {
    MakeLink(L"C:\\App\\junction", L"C:\\Secret", LinkKind::Junction, Owner::User);
    MakeLink(L"C:\\App\\dirlink", L"C:\\Secret", LinkKind::DirectorySymbolicLink, Owner::User);
    MakeLink(L"C:\\App\\filelink", L"C:\\Secret\\victim.ini", LinkKind::FileSymbolicLink, Owner::User);
    MakeLink(L"C:\\App\\dangling", L"C:\\Nowhere", LinkKind::Junction, Owner::User);
    std::filesystem::create_directory_symlink(Root() / "Secret", Root() / "App" / "hostlink");
    struct Case {
        const char* name;
        std::wstring path;
        DWORD attributes;
        DWORD tag;
    };
    const DWORD folderLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    const Case cases[] = {
        {"Junction", L"C:\\App\\junction", folderLink, IO_REPARSE_TAG_MOUNT_POINT},
        {"DirectorySymbolicLink", L"C:\\App\\dirlink", folderLink, IO_REPARSE_TAG_SYMLINK},
        {"FileSymbolicLink", L"C:\\App\\filelink", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK},
        {"DanglingJunction", L"C:\\App\\dangling", folderLink, IO_REPARSE_TAG_MOUNT_POINT},
        {"HostLinkToAFolderIsAJunction", L"C:\\App\\hostlink", folderLink, IO_REPARSE_TAG_MOUNT_POINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetFileAttributesW(c.path.c_str()), c.attributes);
        WIN32_FIND_DATAW data{};
        const HANDLE search = FindFirstFileW(c.path.c_str(), &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        EXPECT_EQ(data.dwFileAttributes, c.attributes);
        EXPECT_EQ(data.dwReserved0, c.tag);
        FindClose(search);
    }
    // Searching inside a linked folder follows the link.
    WIN32_FIND_DATAW data{};
    const HANDLE inside = FindFirstFileW(L"C:\\App\\junction\\*.ini", &data);
    ASSERT_NE(inside, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::wstring(data.cFileName), L"victim.ini");
    FindClose(inside);
}

TEST_F(FilesLinksTest, DeletingAFileLinkRemovesTheLinkNotItsTarget) {
    MakeLink(L"C:\\App\\filelink", L"C:\\Secret\\victim.ini", LinkKind::FileSymbolicLink, Owner::User);
    MakeLink(L"C:\\App\\junction", L"C:\\Secret", LinkKind::Junction, Owner::User);
    EXPECT_TRUE(DeleteFileW(L"C:\\App\\filelink"));
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(Root() / "App" / "filelink")));
    EXPECT_FALSE(DeleteFileW(L"C:\\App\\junction"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadBytes(L"C:\\Secret\\victim.ini"), "secret");
}

TEST_F(FilesLinksTest, OwnersAreReportedForLinksAndEntriesAndNeedReadControl) {
    MakeLink(L"C:\\App\\user", L"C:\\Secret", LinkKind::Junction, Owner::User);
    MakeLink(L"C:\\App\\system", L"C:\\Secret", LinkKind::Junction, Owner::System);
    MakeLink(L"C:\\App\\installer", L"C:\\Secret", LinkKind::Junction, Owner::TrustedInstaller);
    SetOwner(L"C:\\Secret", Owner::System);
    struct Case {
        const char* name;
        std::wstring path;
        DWORD flags;
        std::string owner;
    };
    const Case cases[] = {
        {"UserLink", L"C:\\App\\user", OpenLink | OpenFolder, "other"},
        {"SystemLink", L"C:\\App\\system", OpenLink | OpenFolder, "System"},
        {"TrustedInstallerLink", L"C:\\App\\installer", OpenLink | OpenFolder, "TrustedInstaller"},
        {"FollowedUserLinkGivesItsTargetsOwner", L"C:\\App\\user", OpenFolder, "System"},
        {"EntryWithoutOwnerBelongsToAdministrators", L"C:\\App", OpenFolder, "Administrators"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedFile handle = Open(c.path, LookOnly, ShareAll, OPEN_EXISTING, nullptr, c.flags);
        ASSERT_TRUE(handle.IsOpen());
        EXPECT_EQ(OwnerName(handle.Get()), c.owner);
    }
    OwnedFile blind = Open(L"C:\\App", FILE_READ_ATTRIBUTES, ShareAll, OPEN_EXISTING, nullptr, OpenFolder);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(GetSecurityInfo(blind.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(standin::LocalAllocationCount(), 0);
    EXPECT_EQ(standin::SidAllocationCount(), 0);
}

TEST_F(FilesLinksTest, HardLinksCountAndShareOneIdentity) {
    MakeHardLink(L"C:\\Secret\\victim.ini", L"C:\\App\\app.ini");
    OwnedFile first = Open(L"C:\\App\\app.ini", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    OwnedFile second = Open(L"C:\\Secret\\victim.ini", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    const BY_HANDLE_FILE_INFORMATION a = Info(first.Get());
    const BY_HANDLE_FILE_INFORMATION b = Info(second.Get());
    EXPECT_EQ(a.nNumberOfLinks, 2u);
    EXPECT_EQ(a.dwVolumeSerialNumber, b.dwVolumeSerialNumber);
    EXPECT_EQ(a.nFileIndexLow, b.nFileIndexLow);
    EXPECT_EQ(a.nFileIndexHigh, b.nFileIndexHigh);
    // Sharing is the file's, whichever name opened it.
    EXPECT_EQ(OpenError(L"C:\\Secret\\victim.ini", GENERIC_WRITE, 0, OPEN_EXISTING), ERROR_SHARING_VIOLATION);
}

}  // namespace
}  // namespace standin::testing
