#include "platform/FileContents.h"

#include <gtest/gtest.h>

#include <string>

#include "standin/control.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

using namespace std::string_literals;

constexpr wchar_t kPath[] = L"C:\\data\\file.txt";

class FileContentsTest : public testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeFolder(L"C:\\data");
    }
};

TEST_F(FileContentsTest, EveryByteIsReadWithTheHeadApart) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t head;
        int reads;
    };
    const Case cases[] = {
        {"no head", "a\0b\xFF"s, 0, 1},
        {"head of a mark", "\xEF\xBB\xBF" "abc", 3, 2},
        {"head is the whole file", "\xFF\xFE", 2, 2},
        {"empty file", "", 0, 1},
        {"large file", std::string(100000, 'x') + "end", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, c.bytes);
        const int readsBefore = standin::CallCount("ReadFile");
        std::string bytes = "left over";
        ASSERT_TRUE(ReadWholeFile(kPath, bytes, c.head));
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(standin::CallCount("ReadFile") - readsBefore, c.reads);
    }
}

TEST_F(FileContentsTest, FileThatCannotBeReadWholeIsNotRead) {
    struct Case {
        const char* name;
        const char* function;  // fails on its first call
        std::size_t head;
    };
    const Case cases[] = {
        {"open refused", "CreateFileW", 0},
        {"head read refused", "ReadFile", 2},
        {"size refused", "GetFileSize", 2},
        {"rest read refused", "ReadFile", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, "abcdef");
        standin::FailNthCall(c.function);
        std::string bytes;
        EXPECT_FALSE(ReadWholeFile(kPath, bytes, c.head));
        standin::ClearFaults();
    }
    std::string bytes;
    EXPECT_FALSE(ReadWholeFile(L"C:\\data\\missing.txt", bytes));
    WriteBytes(kPath, "a");
    EXPECT_FALSE(ReadWholeFile(kPath, bytes, 2));  // shorter than its head
}

// Exclusive by default; with sharing, a file another process reads or writes sharing it is read.
TEST_F(FileContentsTest, ShareModeDecidesWhetherAHeldFileIsRead) {
    WriteBytes(kPath, "abc");
    HANDLE other = CreateFileW(kPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    std::string bytes;
    EXPECT_FALSE(ReadWholeFile(kPath, bytes));
    EXPECT_TRUE(ReadWholeFile(kPath, bytes, 0, FILE_SHARE_READ | FILE_SHARE_WRITE));
    EXPECT_EQ(bytes, "abc");
    CloseHandle(other);
}

}  // namespace
}  // namespace linemender
