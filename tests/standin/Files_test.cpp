#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "standin/FilesTestSupport.h"
#include "standin/control.h"

namespace standin::testing {
namespace {

constexpr DWORD Read = GENERIC_READ;
constexpr DWORD Write = GENERIC_WRITE;
constexpr DWORD ShareRead = FILE_SHARE_READ;
constexpr DWORD ShareBoth = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr wchar_t Target[] = L"C:\\data\\file.txt";

TEST_F(FilesTest, DispositionsGiveTheirDocumentedResults) {
    struct Case {
        const char* name;
        std::optional<std::string> existing;  // none: the file is missing
        bool readOnly;
        DWORD access;
        DWORD disposition;
        DWORD expectedError;  // ERROR_SUCCESS: the open succeeds
        DWORD expectedLastErrorOnSuccess;
        std::optional<std::string> expectedContent;  // none: the file is still missing
    };
    const Case cases[] = {
        {"CreateNewMakesMissingFile", std::nullopt, false, Write, CREATE_NEW, ERROR_SUCCESS, ERROR_SUCCESS, ""},
        {"CreateNewRefusesExistingFile", "old", false, Write, CREATE_NEW, ERROR_FILE_EXISTS, 0, "old"},
        {"CreateAlwaysEmptiesExistingFile", "old", false, Write, CREATE_ALWAYS, ERROR_SUCCESS, ERROR_ALREADY_EXISTS,
         ""},
        {"CreateAlwaysMakesMissingFile", std::nullopt, false, Write, CREATE_ALWAYS, ERROR_SUCCESS, ERROR_SUCCESS, ""},
        {"OpenExistingKeepsContent", "old", false, Read, OPEN_EXISTING, ERROR_SUCCESS, ERROR_SUCCESS, "old"},
        {"OpenExistingOfMissingFileFails", std::nullopt, false, Read, OPEN_EXISTING, ERROR_FILE_NOT_FOUND, 0,
         std::nullopt},
        {"OpenAlwaysKeepsExistingFile", "old", false, Read, OPEN_ALWAYS, ERROR_SUCCESS, ERROR_ALREADY_EXISTS, "old"},
        {"OpenAlwaysMakesMissingFile", std::nullopt, false, Read, OPEN_ALWAYS, ERROR_SUCCESS, ERROR_SUCCESS, ""},
        {"TruncateExistingEmptiesFile", "old", false, Write, TRUNCATE_EXISTING, ERROR_SUCCESS, ERROR_SUCCESS, ""},
        {"TruncateExistingOfMissingFileFails", std::nullopt, false, Write, TRUNCATE_EXISTING, ERROR_FILE_NOT_FOUND, 0,
         std::nullopt},
        {"TruncateExistingNeedsWriteAccess", "old", false, Read, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER, 0, "old"},
        {"ReadOnlyFileRefusesWriteOpen", "old", true, Write, OPEN_EXISTING, ERROR_ACCESS_DENIED, 0, "old"},
        {"ReadOnlyFileRefusesCreateAlways", "old", true, Read, CREATE_ALWAYS, ERROR_ACCESS_DENIED, 0, "old"},
        {"ReadOnlyFileRefusesTruncate", "old", true, Write, TRUNCATE_EXISTING, ERROR_ACCESS_DENIED, 0, "old"},
        {"ReadOnlyFileOpensForReading", "old", true, Read, OPEN_EXISTING, ERROR_SUCCESS, ERROR_SUCCESS, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(standin::HostPath(Target));
        MakeFolder(L"C:\\data");
        if (c.existing) WriteBytes(Target, *c.existing);
        if (c.readOnly) {
            ASSERT_TRUE(SetFileAttributesW(Target, FILE_ATTRIBUTE_READONLY));
        }
        DWORD error = 0;
        {
            OwnedFile file = Open(Target, c.access, 0, c.disposition, &error);
            EXPECT_EQ(file.IsOpen(), c.expectedError == ERROR_SUCCESS);
            EXPECT_EQ(error, file.IsOpen() ? c.expectedLastErrorOnSuccess : c.expectedError);
        }
        EXPECT_EQ(Exists(Target), c.expectedContent.has_value());
        if (c.expectedContent) {
            EXPECT_EQ(ReadBytes(Target), *c.expectedContent);
        }
        SetFileAttributesW(Target, FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(FilesTest, PathProblemsGiveWindowsErrors) {
    MakeFolder(L"C:\\data\\sub");
    WriteBytes(L"C:\\data\\file.txt", "x");
    struct Case {
        const char* name;
        std::wstring path;
        DWORD disposition;
        DWORD expected;
    };
    const Case cases[] = {
        {"MissingFile", L"C:\\data\\missing.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"MissingFolderOnOpen", L"C:\\nowhere\\file.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"MissingFolderOnCreate", L"C:\\nowhere\\file.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"FileUsedAsFolder", L"C:\\data\\file.txt\\inner.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"FolderOpenedAsFile", L"C:\\data\\sub", OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"FolderCreatedOverAsFile", L"C:\\data\\sub", CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {"DriveRootOpenedAsFile", L"C:\\", OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"UnmappedDrive", L"Q:\\file.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"LessThanInName", L"C:\\data\\a<b.txt", CREATE_ALWAYS, ERROR_INVALID_NAME},
        {"GreaterThanInName", L"C:\\data\\a>b.txt", CREATE_ALWAYS, ERROR_INVALID_NAME},
        {"ColonInName", L"C:\\data\\a:b.txt", CREATE_ALWAYS, ERROR_INVALID_NAME},
        {"QuoteInName", L"C:\\data\\a\"b.txt", CREATE_ALWAYS, ERROR_INVALID_NAME},
        {"BarInName", L"C:\\data\\a|b.txt", CREATE_ALWAYS, ERROR_INVALID_NAME},
        {"QuestionMarkInName", L"C:\\data\\a?b.txt", CREATE_ALWAYS, ERROR_INVALID_NAME},
        {"StarInFolderName", L"C:\\da*ta\\file.txt", OPEN_EXISTING, ERROR_INVALID_NAME},
        {"ControlCharacterInName", L"C:\\data\\a\tb.txt", CREATE_ALWAYS, ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenError(c.path, Write, 0, c.disposition), c.expected);
    }
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

TEST_F(FilesTest, SharingViolationWhenModesDoNotAllowEachOther) {
    WriteBytes(Target, "shared");
    struct Case {
        const char* name;
        DWORD firstAccess;
        DWORD firstShare;
        DWORD secondAccess;
        DWORD secondShare;
        DWORD expected;
    };
    const Case cases[] = {
        {"ExclusiveReadBlocksRead", Read, 0, Read, ShareBoth, ERROR_SHARING_VIOLATION},
        {"ExclusiveWriteBlocksExclusiveWrite", Write, 0, Write, 0, ERROR_SHARING_VIOLATION},
        {"SharedReadsCoexist", Read, ShareRead, Read, ShareRead, ERROR_SUCCESS},
        {"FirstNotSharingWriteBlocksWriter", Read, ShareRead, Write, ShareBoth, ERROR_SHARING_VIOLATION},
        {"SecondNotSharingFirstsWriteIsRefused", Write, ShareBoth, Read, ShareRead, ERROR_SHARING_VIOLATION},
        {"WriterJoinsReaderThatSharesWrite", Read, ShareBoth, Write, ShareRead, ERROR_SUCCESS},
        {"ExclusiveSecondRefusedBesideSharedFirst", Read, ShareBoth, Read, 0, ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD firstError = 0;
        OwnedFile first = Open(Target, c.firstAccess, c.firstShare, OPEN_EXISTING, &firstError);
        ASSERT_TRUE(first.IsOpen()) << firstError;
        EXPECT_EQ(OpenError(Target, c.secondAccess, c.secondShare, OPEN_EXISTING), c.expected);
    }
    EXPECT_EQ(ReadBytes(Target), "shared");
}

TEST_F(FilesTest, OpenWithoutDataAccessTakesNoPartInSharing) {
    WriteBytes(Target, "x");
    OwnedFile exclusive = Open(Target, Read, 0, OPEN_EXISTING);
    ASSERT_TRUE(exclusive.IsOpen());
    OwnedFile attributesOnly = Open(Target, 0, 0, OPEN_EXISTING);
    EXPECT_TRUE(attributesOnly.IsOpen());
}

TEST_F(FilesTest, ClosingTheExclusiveHandleFreesTheFile) {
    WriteBytes(Target, "x");
    {
        OwnedFile first = Open(Target, Read, 0, OPEN_EXISTING);
        ASSERT_TRUE(first.IsOpen());
        ASSERT_EQ(OpenError(Target, Read, 0, OPEN_EXISTING), ERROR_SHARING_VIOLATION);
    }
    EXPECT_EQ(OpenError(Target, Write, 0, OPEN_EXISTING), ERROR_SUCCESS);
}

TEST_F(FilesTest, WrittenBytesReadBackWithZerosAndEndReadsNothing) {
    const std::string bytes("a\0b\xFF\r\n", 6);
    MakeFolder(L"C:\\data");
    {
        OwnedFile file = Open(Target, Write, 0, CREATE_ALWAYS);
        ASSERT_TRUE(file.IsOpen());
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        EXPECT_EQ(written, bytes.size());
    }
    OwnedFile file = Open(Target, Read, 0, OPEN_EXISTING);
    DWORD high = 0xFFFF;
    EXPECT_EQ(GetFileSize(file.Get(), &high), bytes.size());
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(ReadAll(file.Get()), bytes);
    char buffer[4];
    DWORD read = 99;
    EXPECT_TRUE(ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);
}

TEST_F(FilesTest, ReadAndWriteNeedTheMatchingAccess) {
    WriteBytes(Target, "abc");
    char buffer[4];
    DWORD count = 0;
    {
        OwnedFile reader = Open(Target, Read, 0, OPEN_EXISTING);
        EXPECT_FALSE(WriteFile(reader.Get(), "x", 1, &count, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    OwnedFile writer = Open(Target, Write, 0, OPEN_EXISTING);
    EXPECT_FALSE(ReadFile(writer.Get(), buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadBytes(Target), "abc");
}

TEST_F(FilesTest, SizeBeyondFourGigabytesGivesHighPart) {
    WriteBytes(Target, "");
    std::filesystem::resize_file(standin::HostPath(Target), 0x100000010ull);  // sparse on the host
    OwnedFile file = Open(Target, Read, 0, OPEN_EXISTING);
    DWORD high = 0;
    EXPECT_EQ(GetFileSize(file.Get(), &high), 0x10u);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(GetFileSize(file.Get(), nullptr), 0x10u);
}

TEST_F(FilesTest, UnknownOrClosedHandlesAreInvalid) {
    WriteBytes(Target, "x");
    const HANDLE handle = CreateFileW(Target, Read, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    char buffer[1];
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(handle, buffer, 1, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetFileSize(handle, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FilesTest, ReplacingHiddenFileNeedsItsBitsAskedAgain) {
    WriteBytes(Target, "old");
    ASSERT_TRUE(SetFileAttributesW(Target, FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(OpenError(Target, Write, 0, CREATE_ALWAYS), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadBytes(Target), "old");
    EXPECT_EQ(OpenError(Target, Write, 0, TRUNCATE_EXISTING), ERROR_SUCCESS);
    EXPECT_EQ(OpenError(Target, Write, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN), ERROR_SUCCESS);
    EXPECT_EQ(GetFileAttributesW(Target), FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(FilesTest, NewFileTakesTheAttributesItIsCreatedWith) {
    MakeFolder(L"C:\\data");
    EXPECT_EQ(OpenError(Target, Write, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY), ERROR_SUCCESS);
    EXPECT_EQ(GetFileAttributesW(Target), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(OpenError(Target, Write, 0, OPEN_EXISTING), ERROR_ACCESS_DENIED);
}

TEST_F(FilesTest, FaultsOnHandleCallsNameThePathGivenToCreateFile) {
    WriteBytes(L"C:\\a.txt", "aaa");
    WriteBytes(L"C:\\b.txt", "bbb");
    standin::FailCallsOn("ReadFile", L"C:\\a.txt");
    OwnedFile a = Open(L"C:\\a.txt", Read, 0, OPEN_EXISTING);
    OwnedFile b = Open(L"C:\\b.txt", Read, 0, OPEN_EXISTING);
    char buffer[3];
    DWORD read = 7;
    EXPECT_FALSE(ReadFile(a.Get(), buffer, 3, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_READ_FAULT);
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(ReadFile(b.Get(), buffer, 3, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "bbb");
}

TEST_F(FilesTest, InjectedOpenFailureUsesTheFaultsError) {
    WriteBytes(Target, "x");
    standin::FailNthCall("CreateFileW", 2, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(OpenError(Target, Read, 0, OPEN_EXISTING), ERROR_SUCCESS);
    EXPECT_EQ(OpenError(Target, Read, 0, OPEN_EXISTING), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(OpenError(Target, Read, 0, OPEN_EXISTING), ERROR_SUCCESS);
    standin::FailNthCall("CreateFileW");
    EXPECT_EQ(OpenError(Target, Read, 0, OPEN_EXISTING), ERROR_ACCESS_DENIED);
    EXPECT_EQ(standin::CallCount("CreateFileW"), 4);
}

TEST_F(FilesTest, InjectedCloseFailureStillReleasesTheHandle) {
    WriteBytes(Target, "x");
    const HANDLE handle = CreateFileW(Target, Read, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    standin::FailNthCall("CloseHandle");
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
    EXPECT_EQ(OpenError(Target, Read, 0, OPEN_EXISTING), ERROR_SUCCESS);
}

TEST_F(FilesTest, ResetClosesHandlesAndKeepsHostFiles) {
    WriteBytes(Target, "kept");
    const std::filesystem::path hostFile = standin::HostPath(Target);
    const HANDLE handle = CreateFileW(Target, Read, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_TRUE(SetFileAttributesW(Target, FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(standin::OpenFileHandleCount(), 1);
    standin::ResetPlatform();
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(hostFile));
    EXPECT_FALSE(CloseHandle(handle));
    standin::MapDrive(L'C', root_);
    EXPECT_EQ(GetFileAttributesW(Target), FILE_ATTRIBUTE_NORMAL);  // kept bits dropped
    EXPECT_EQ(OpenError(Target, Write, 0, OPEN_EXISTING), ERROR_SUCCESS);
}

}  // namespace
}  // namespace standin::testing
