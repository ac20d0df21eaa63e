#include <gtest/gtest.h>

#include <string>

#include "standin/StandInTestSupport.h"

namespace standin::testing {
namespace {

using SystemMessagesTest = StandInTest;

constexpr DWORD AllocatingFlags =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
constexpr DWORD UserDefaultLanguage = 0x0400;

// The text FormatMessageW allocates, released with LocalFree; error receives the last error.
std::wstring SystemMessage(DWORD code, DWORD* length = nullptr) {
    LPWSTR buffer = nullptr;
    const DWORD answered = FormatMessageW(AllocatingFlags, nullptr, code, UserDefaultLanguage,
                                          reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (length != nullptr) *length = answered;
    if (answered == 0) return L"<none>";
    std::wstring text(buffer);
    EXPECT_EQ(LocalFree(buffer), nullptr);
    return text;
}

TEST_F(SystemMessagesTest, CommonCodesHaveTheirTextsEndingInALineBreak) {
    struct Case {
        DWORD code;
        std::wstring expected;
    };
    const Case cases[] = {
        {0x80070057u, L"The parameter is incorrect.\r\n"},
        {0x8007000Eu, L"Not enough memory resources are available to complete this operation.\r\n"},
        {0x80004005u, L"Unspecified error\r\n"},
        {2, L"The system cannot find the file specified.\r\n"},
        {5, L"Access is denied.\r\n"},
        {32, L"The process cannot access the file because it is being used by another process.\r\n"},
        {80, L"The file exists.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        DWORD length = 0;
        EXPECT_EQ(SystemMessage(c.code, &length), c.expected);
        EXPECT_EQ(length, c.expected.size());
    }
    for (DWORD code : {0u, 3u, 6u, 8u, 14u, 87u, 112u, 1603u}) {
        const std::wstring text = SystemMessage(code);
        EXPECT_GT(text.size(), 2u) << code;
        EXPECT_EQ(text.substr(text.size() - 2), L"\r\n") << code;
    }
    EXPECT_EQ(standin::LocalAllocationCount(), 0);
}

TEST_F(SystemMessagesTest, UnknownCodeHasNoMessage) {
    DWORD length = 1;
    EXPECT_EQ(SystemMessage(0x80040250u, &length), L"<none>");
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(standin::LocalAllocationCount(), 0);
}

TEST_F(SystemMessagesTest, TestsChangeTheTable) {
    standin::SetSystemMessage(0x80040250u, L"Custom failure.\r\n");
    standin::RemoveSystemMessage(0x80070057u);
    EXPECT_EQ(SystemMessage(0x80040250u), L"Custom failure.\r\n");
    EXPECT_EQ(SystemMessage(0x80070057u), L"<none>");
    standin::ResetPlatform();
    EXPECT_EQ(SystemMessage(0x80070057u), L"The parameter is incorrect.\r\n");
}

TEST_F(SystemMessagesTest, UnreleasedBufferIsCountedUntilLocalFree) {
    LPWSTR buffer = nullptr;
    ASSERT_GT(FormatMessageW(AllocatingFlags, nullptr, 5, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr), 0u);
    EXPECT_EQ(standin::LocalAllocationCount(), 1);
    EXPECT_EQ(LocalFree(buffer), nullptr);
    EXPECT_EQ(standin::LocalAllocationCount(), 0);
    EXPECT_EQ(LocalFree(buffer), buffer);  // released already
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST_F(SystemMessagesTest, CallersBufferIsFilledWhenLargeEnough) {
    wchar_t buffer[64];
    constexpr DWORD Flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    EXPECT_EQ(FormatMessageW(Flags, nullptr, 5, 0, buffer, 64, nullptr), 19u);
    EXPECT_EQ(std::wstring(buffer), L"Access is denied.\r\n");
    EXPECT_EQ(FormatMessageW(Flags, nullptr, 5, 0, buffer, 19, nullptr), 0u);  // no room for the NUL
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(SystemMessagesTest, InjectedFailureAllocatesNothing) {
    standin::FailNthCall("FormatMessageW");
    EXPECT_EQ(SystemMessage(5), L"<none>");
    EXPECT_EQ(standin::LocalAllocationCount(), 0);
}

}  // namespace
}  // namespace standin::testing
