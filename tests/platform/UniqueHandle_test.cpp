#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "standin/control.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

constexpr wchar_t FilePath[] = L"C:\\owned.txt";
constexpr wchar_t KeyPath[] = L"Software\\LinemenderTest\\Owned";

class UniqueHandleTest : public testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        WriteBytes(FilePath, "x");
    }
};

MsiHandle NewRecord() {
    return MsiHandle(MsiCreateRecord(1));
}

FileOwner OpenedFile() {
    return FileOwner(CreateFileW(FilePath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

SearchHandle StartedSearch() {
    WIN32_FIND_DATAW data{};
    return SearchHandle(FindFirstFileW(L"C:\\*.txt", &data));
}

KeyOwner CreatedKey() {
    KeyOwner key;
    RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                    key.Receive(), nullptr);
    return key;
}

LocalText SystemText() {
    LocalText text;
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                   0x80070057u, 0, reinterpret_cast<LPWSTR>(text.Receive()), 0, nullptr);
    return text;
}

// Each owner is made, moved into a second one, and ends: what it held is given back exactly once.
template <typename Owner>
void ExpectGivenBackOnceWhenTheLastOwnerEnds(Owner (*obtain)(), const std::function<int()>& held, const char* close) {
    const int before = held();
    const int closesBefore = standin::CallCount(close);
    {
        Owner first = obtain();
        ASSERT_TRUE(first);
        EXPECT_EQ(held(), before + 1);
        Owner second = std::move(first);
        EXPECT_FALSE(first);
        Owner third;
        third = std::move(second);
        EXPECT_TRUE(third);
        EXPECT_EQ(held(), before + 1);
        EXPECT_EQ(standin::CallCount(close), closesBefore);
    }
    EXPECT_EQ(held(), before);
    EXPECT_EQ(standin::CallCount(close), closesBefore + 1);
}

TEST_F(UniqueHandleTest, EveryKindIsGivenBackOnceWhenItsLastOwnerEnds) {
    {
        SCOPED_TRACE("installer record");
        ExpectGivenBackOnceWhenTheLastOwnerEnds(NewRecord, standin::OpenHandleCount, "MsiCloseHandle");
    }
    {
        SCOPED_TRACE("file");
        ExpectGivenBackOnceWhenTheLastOwnerEnds(OpenedFile, standin::OpenFileHandleCount, "CloseHandle");
    }
    {
        SCOPED_TRACE("search");
        ExpectGivenBackOnceWhenTheLastOwnerEnds(StartedSearch, standin::OpenFileHandleCount, "FindClose");
    }
    {
        SCOPED_TRACE("registry key");
        ExpectGivenBackOnceWhenTheLastOwnerEnds(CreatedKey, standin::OpenRegistryKeyCount, "RegCloseKey");
    }
    {
        SCOPED_TRACE("system text");
        ExpectGivenBackOnceWhenTheLastOwnerEnds(SystemText, standin::LocalAllocationCount, "LocalFree");
    }
}

// The empty value of each kind is what its call answers on failure; it is never passed to the close.
TEST_F(UniqueHandleTest, FailedCallsLeaveOwnersEmptyAndNothingIsClosed) {
    standin::FailNthCall("MsiCreateRecord");
    standin::FailNthCall("CreateFileW");
    standin::FailNthCall("FindFirstFileW");
    standin::FailNthCall("RegCreateKeyExW");
    standin::FailNthCall("FormatMessageW");
    {
        const MsiHandle record = NewRecord();
        const FileOwner file = OpenedFile();
        const SearchHandle search = StartedSearch();
        const KeyOwner key = CreatedKey();
        const LocalText text = SystemText();
        EXPECT_FALSE(record);
        EXPECT_FALSE(file);
        EXPECT_EQ(file.Get(), INVALID_HANDLE_VALUE);
        EXPECT_FALSE(search);
        EXPECT_EQ(search.Get(), INVALID_HANDLE_VALUE);
        EXPECT_FALSE(key);
        EXPECT_FALSE(text);
    }
    for (const char* close : {"MsiCloseHandle", "CloseHandle", "FindClose", "RegCloseKey", "LocalFree"}) {
        EXPECT_EQ(standin::CallCount(close), 0) << close;
    }
}

TEST_F(UniqueHandleTest, ReceiveGivesBackTheHandleHeldBeforeTheCallWritesANewOne) {
    MsiHandle record = NewRecord();
    const MSIHANDLE first = record.Get();
    *record.Receive() = MsiCreateRecord(1);
    EXPECT_NE(record.Get(), first);
    EXPECT_EQ(standin::OpenHandleCount(), 1);
    EXPECT_EQ(MsiRecordGetFieldCount(first), static_cast<UINT>(-1));  // closed: an invalid handle
}

TEST_F(UniqueHandleTest, ReleaseHandsTheHandleOverWithoutClosingIt) {
    MSIHANDLE released = 0;
    {
        MsiHandle record = NewRecord();
        released = record.Release();
        EXPECT_FALSE(record);
    }
    EXPECT_EQ(standin::OpenHandleCount(), 1);
    EXPECT_EQ(MsiRecordGetFieldCount(released), 1u);
    MsiHandle(released).Close();
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

}  // namespace
}  // namespace linemender
