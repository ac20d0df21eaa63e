#include <gtest/gtest.h>

#include <string>

#include "standin/FilesTestSupport.h"
#include "standin/control.h"

namespace standin::testing {
namespace {

class FilesNativeTest : public FilesTest {
protected:
    // NtCreateFile as the library calls it, relative to root.
    NTSTATUS Create(HANDLE root, std::wstring name, HANDLE& out, PVOID descriptor = nullptr,
                    ULONG disposition = FILE_CREATE, ULONG* information = nullptr) {
        const auto bytes = static_cast<USHORT>(name.size() * sizeof(WCHAR));
        UNICODE_STRING text{bytes, bytes, name.data()};
        OBJECT_ATTRIBUTES object{sizeof object, root, &text, OBJ_CASE_INSENSITIVE, descriptor, nullptr};
        IO_STATUS_BLOCK status{};
        status.Information = 99;
        const NTSTATUS result =
            NtCreateFile(&out, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &object, &status, nullptr, 0, 0, disposition,
                         FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
        EXPECT_EQ(status.Status, result);
        if (information != nullptr) *information = static_cast<ULONG>(status.Information);
        return result;
    }
    OwnedFile Folder(const std::wstring& path) {
        return Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, nullptr,
                    FILE_FLAG_BACKUP_SEMANTICS);
    }
};

TEST_F(FilesNativeTest, StatusesMapToTheirWin32Codes) {
    struct Case {
        const char* name;
        std::wstring fileName;
        bool fileRoot;  // relative to a file's handle instead of the folder's
        ULONG disposition;
        std::uint32_t status;
        DWORD error;
    };
    WriteBytes(L"C:\\Data\\taken.ini", "x");
    const Case cases[] = {
        {"created", L"new.ini", false, FILE_CREATE, 0, ERROR_SUCCESS},
        {"name taken", L"taken.ini", false, FILE_CREATE, 0xC0000035u, ERROR_ALREADY_EXISTS},
        {"name taken in another case", L"TAKEN.Ini", false, FILE_CREATE, 0xC0000035u, ERROR_ALREADY_EXISTS},
        {"bad character", L"a<b", false, FILE_CREATE, 0xC0000033u, ERROR_INVALID_NAME},
        {"separator", L"..\\x", false, FILE_CREATE, 0xC0000033u, ERROR_INVALID_NAME},
        {"root is a file", L"new2.ini", true, FILE_CREATE, 0xC0000103u, 267},
        {"open disposition not modelled", L"taken.ini", false, 1, 0xC000000Du, ERROR_INVALID_PARAMETER},
    };
    OwnedFile folder = Folder(L"C:\\Data");
    OwnedFile file = Open(L"C:\\Data\\taken.ini", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE created = INVALID_HANDLE_VALUE;
        ULONG information = 0;
        const NTSTATUS status =
            Create(c.fileRoot ? file.Get() : folder.Get(), c.fileName, created, nullptr, c.disposition, &information);
        EXPECT_EQ(static_cast<std::uint32_t>(status), c.status);
        EXPECT_EQ(RtlNtStatusToDosError(status), c.error);
        EXPECT_EQ(information, c.status == 0 ? FILE_CREATED : 0u);
        EXPECT_EQ(created == nullptr, c.status != 0);
        if (created != nullptr) CloseHandle(created);
    }
    EXPECT_EQ(RtlNtStatusToDosError(static_cast<NTSTATUS>(0xC007001Du)), ERROR_WRITE_FAULT);  // a Win32 code
    EXPECT_EQ(RtlNtStatusToDosError(static_cast<NTSTATUS>(0xC0FFEE00u)), ERROR_MR_MID_NOT_FOUND);
}

TEST_F(FilesNativeTest, ADescriptorGivenAtCreationIsTheNewFilesOwnAndMustHaveAnOwnerWeMayAssign) {
    WriteBytes(L"C:\\Data\\source.ini", "x");
    SetOwner(L"C:\\Data\\source.ini", Owner::System);
    const std::vector<AccessEntry> restricted = {{Account::System, FILE_ALL_ACCESS}};
    SetDacl(L"C:\\Data\\source.ini", restricted);
    OwnedFile source = Open(L"C:\\Data\\source.ini", READ_CONTROL, FILE_SHARE_READ, OPEN_EXISTING);
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(source.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
    OwnedFile folder = Folder(L"C:\\Data");
    HANDLE created = nullptr;
    ASSERT_EQ(Create(folder.Get(), L"copy.ini", created, descriptor), 0);
    CloseHandle(created);
    EXPECT_EQ(DaclOf(L"C:\\Data\\copy.ini"), restricted);
    EXPECT_EQ(EntryOwner(L"C:\\Data\\copy.ini"), Owner::System);
    LocalFree(descriptor);

    SetOwner(L"C:\\Data\\source.ini", Owner::User);
    ASSERT_EQ(GetSecurityInfo(source.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor),
              ERROR_SUCCESS);
    EXPECT_EQ(RtlNtStatusToDosError(Create(folder.Get(), L"other.ini", created, descriptor)), ERROR_INVALID_OWNER);
    EXPECT_FALSE(Exists(L"C:\\Data\\other.ini"));
    LocalFree(descriptor);
}

TEST_F(FilesNativeTest, TheNewHandleReadsWritesAndNamesTheFaultSubject) {
    MakeFolder(L"C:\\Data");
    OwnedFile folder = Folder(L"C:\\Data");
    HANDLE created = nullptr;
    ASSERT_EQ(Create(folder.Get(), L"a.ini", created), 0);
    OwnedFile file(created);
    FailCallsOn("WriteFile", L"C:\\Data\\a.ini", ERROR_DISK_FULL);
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(file.Get(), "abc", 3, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    ClearFaults();
    EXPECT_TRUE(WriteFile(file.Get(), "abc", 3, &written, nullptr));
    EXPECT_EQ(OpenError(L"C:\\Data\\a.ini", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), ERROR_SHARING_VIOLATION);
    file.Close();
    EXPECT_EQ(ReadBytes(L"C:\\Data\\a.ini"), "abc");
    EXPECT_EQ(CallCount("NtCreateFile"), 1);
}

}  // namespace
}  // namespace standin::testing
