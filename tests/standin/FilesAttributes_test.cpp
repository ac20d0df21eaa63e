#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "standin/FilesTestSupport.h"
#include "standin/control.h"

namespace standin::testing {
namespace {

using FilesAttributesTest = FilesTest;

TEST_F(FilesAttributesTest, AttributesReportKindAndKeptBits) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::wstring path;
        DWORD expected;
        DWORD expectedError;  // when INVALID_FILE_ATTRIBUTES is expected
    };
    const Case cases[] = {
        {"PlainFileIsNormal", [this] { WriteBytes(L"C:\\f.txt", "x"); }, L"C:\\f.txt", FILE_ATTRIBUTE_NORMAL, 0},
        {"FolderIsDirectory", [this] { MakeFolder(L"C:\\dir"); }, L"C:\\dir", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"DriveRootIsDirectory", [] {}, L"C:\\", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"KeptBitsOfFile",
         [this] {
             WriteBytes(L"C:\\f.txt", "x");
             SetFileAttributesW(L"C:\\f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                  FILE_ATTRIBUTE_ARCHIVE);
         },
         L"C:\\f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
         0},
        {"NormalClearsKeptBits",
         [this] {
             WriteBytes(L"C:\\f.txt", "x");
             SetFileAttributesW(L"C:\\f.txt", FILE_ATTRIBUTE_READONLY);
             SetFileAttributesW(L"C:\\f.txt", FILE_ATTRIBUTE_NORMAL);
         },
         L"C:\\f.txt", FILE_ATTRIBUTE_NORMAL, 0},
        {"HiddenFolderKeepsDirectoryBit",
         [this] {
             MakeFolder(L"C:\\dir");
             SetFileAttributesW(L"C:\\dir", FILE_ATTRIBUTE_HIDDEN);
         },
         L"C:\\dir", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, 0},
        {"MissingFile", [] {}, L"C:\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {"MissingFolder", [] {}, L"C:\\nowhere\\f.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {"WildcardIsInvalidName", [] {}, L"C:\\*.txt", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ResetPlatform();
        standin::MapDrive(L'C', root_);
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        c.arrange();
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetFileAttributesW(c.path.c_str()), c.expected);
        if (c.expected == INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(GetLastError(), c.expectedError);
        }
    }
}

TEST_F(FilesAttributesTest, SetOnMissingEntryFails) {
    EXPECT_FALSE(SetFileAttributesW(L"C:\\missing.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(SetFileAttributesW(L"C:\\nowhere\\f.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesAttributesTest, KeptBitsBelongToOneFileWhateverItsSpelling) {
    WriteBytes(L"C:\\dir\\f.txt", "x");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\dir\\f.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(L"c:/dir/./f.txt"), FILE_ATTRIBUTE_READONLY);
    standin::SetCurrentFolder(L"C:\\dir");
    EXPECT_EQ(GetFileAttributesW(L"f.txt"), FILE_ATTRIBUTE_READONLY);
    WriteBytes(L"C:\\dir\\g.txt", "x");
    EXPECT_EQ(GetFileAttributesW(L"g.txt"), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FilesAttributesTest, InjectedFailureNamesThePath) {
    WriteBytes(L"C:\\f.txt", "x");
    standin::FailCallsOn("GetFileAttributesW", L"C:\\f.txt");
    EXPECT_EQ(GetFileAttributesW(L"C:\\f.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    standin::FailNthCall("SetFileAttributesW", 1, ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(SetFileAttributesW(L"C:\\f.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    standin::ClearFaults();
    EXPECT_EQ(GetFileAttributesW(L"C:\\f.txt"), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace standin::testing
