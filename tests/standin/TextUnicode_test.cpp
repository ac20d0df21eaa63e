#include <gtest/gtest.h>

#include <string>

#include "standin/StandInTestSupport.h"

namespace standin::testing {
namespace {

using TextUnicodeTest = StandInTest;

// UTF-16LE bytes of a text.
std::string LittleEndian(const std::wstring& text) {
    std::string bytes;
    for (wchar_t unit : text) {
        bytes.push_back(static_cast<char>(static_cast<unsigned>(unit) & 0xFF));
        bytes.push_back(static_cast<char>((static_cast<unsigned>(unit) >> 8) & 0xFF));
    }
    return bytes;
}

std::string Swapped(std::string bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

TEST_F(TextUnicodeTest, VerdictsOfTheRequestedTests) {
    constexpr int Statistics = IS_TEXT_UNICODE_STATISTICS;
    constexpr int NullBytes = IS_TEXT_UNICODE_NULL_BYTES;
    struct Case {
        const char* name;
        std::string bytes;
        int asked;
        int expectedHeld;
    };
    const Case cases[] = {
        {"LatinUtf16LeHoldsStatistics", std::string("a\0b\0c\0d\0", 8), Statistics, Statistics},
        {"ConfigFileInUtf16LeHoldsStatistics", LittleEndian(L"<configuration>\r\n  <add key=\"x\"/>\r\n"), Statistics,
         Statistics},
        {"CyrillicUtf16LeHoldsStatistics",
         LittleEndian(L"\u043f\u0440\u0438\u0432\u0435\u0442\u0441\u0442\u0432\u0438\u0435"), Statistics, Statistics},
        {"ChineseUtf16LeHoldsStatistics", LittleEndian(L"\u4e2d\u6587\u6587\u672c\u6587\u4ef6\u5185\u5bb9"), Statistics,
         Statistics},
        {"AsciiFailsStatistics", "hello world, this is plain text", Statistics, 0},
        {"AsciiWithSpacesFailsStatistics", "Bush hid the facts", Statistics, 0},
        {"IniFileFailsStatistics", "[Section]\r\nName=Value\r\nOther=1\r\n", Statistics, 0},
        {"ByteSwappedLatinFailsStatistics", Swapped(LittleEndian(L"some text here")), Statistics, 0},
        {"ByteSwappedCyrillicFailsStatistics", Swapped(LittleEndian(L"\u043f\u0440\u0438\u0432\u0435\u0442")),
         Statistics, 0},
        {"SingleByteFailsStatistics", "a", Statistics, 0},
        {"ZerosOnlyFailStatistics", std::string(8, '\0'), Statistics, 0},
        {"ZeroByteHoldsNullBytes", std::string("\0a\0b", 4), NullBytes, NullBytes},
        {"NoZeroByteFailsNullBytes", "abcd", NullBytes, 0},
        {"BothAskedBothHold", std::string("a\0b\0", 4), Statistics | NullBytes, Statistics | NullBytes},
        {"BothAskedOnlyNullBytesHolds", std::string("\0a\0b\0c", 6), Statistics | NullBytes, NullBytes},
        {"BothAskedNoneHolds", "abcdef", Statistics | NullBytes, 0},
        {"OnlyAskedTestsAreReported", std::string("a\0b\0", 4), NullBytes, NullBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int result = c.asked;
        const BOOL answer = IsTextUnicode(c.bytes.data(), static_cast<int>(c.bytes.size()), &result);
        EXPECT_EQ(answer != 0, c.expectedHeld != 0);
        EXPECT_EQ(result, c.expectedHeld);
    }
}

TEST_F(TextUnicodeTest, WithoutResultPointerTheStatisticsDecide) {
    const std::string unicode("a\0b\0c\0", 6);
    EXPECT_TRUE(IsTextUnicode(unicode.data(), static_cast<int>(unicode.size()), nullptr));
    const std::string binary("\0\x01\x02\x03", 4);
    EXPECT_FALSE(IsTextUnicode(binary.data(), static_cast<int>(binary.size()), nullptr));
}

TEST_F(TextUnicodeTest, InjectedFailureHoldsNothing) {
    const std::string unicode("a\0b\0", 4);
    standin::FailNthCall("IsTextUnicode");
    int result = IS_TEXT_UNICODE_STATISTICS;
    EXPECT_FALSE(IsTextUnicode(unicode.data(), static_cast<int>(unicode.size()), &result));
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace standin::testing
