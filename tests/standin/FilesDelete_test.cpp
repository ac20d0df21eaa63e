#include <gtest/gtest.h>

#include <string>

#include "standin/FilesTestSupport.h"
#include "standin/control.h"

namespace standin::testing {
namespace {

constexpr wchar_t Target[] = L"C:\\data\\file.txt";

using FilesDeleteTest = FilesTest;

TEST_F(FilesDeleteTest, DeleteRemovesTheFileAndItsKeptBits) {
    WriteBytes(Target, "x");
    ASSERT_TRUE(SetFileAttributesW(Target, FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(DeleteFileW(Target));
    EXPECT_FALSE(Exists(Target));
    WriteBytes(Target, "new");
    EXPECT_EQ(GetFileAttributesW(Target), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FilesDeleteTest, RefusalsLeaveTheFile) {
    WriteBytes(Target, "x");
    MakeFolder(L"C:\\data\\sub");
    {
        ASSERT_TRUE(SetFileAttributesW(Target, FILE_ATTRIBUTE_READONLY));
        EXPECT_FALSE(DeleteFileW(Target));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        ASSERT_TRUE(SetFileAttributesW(Target, FILE_ATTRIBUTE_NORMAL));
    }
    {
        OwnedFile held = Open(Target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
        EXPECT_FALSE(DeleteFileW(Target));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    EXPECT_FALSE(DeleteFileW(L"C:\\data\\sub"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(L"C:\\data\\missing.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileW(L"C:\\nowhere\\file.txt"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ReadBytes(Target), "x");
}

TEST_F(FilesDeleteTest, HandleSharingDeleteDoesNotStopTheDelete) {
    WriteBytes(Target, "x");
    OwnedFile held = Open(Target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    ASSERT_TRUE(held.IsOpen());
    EXPECT_TRUE(DeleteFileW(Target));
    EXPECT_FALSE(Exists(Target));
}

}  // namespace
}  // namespace standin::testing
