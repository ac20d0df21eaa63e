#include "platform/AsciiText.h"

#include <gtest/gtest.h>

#include <string>

namespace linemender {
namespace {

// Every unit beyond ASCII is its own case and no letter or digit, however a locale would read it.
TEST(AsciiTextTest, OnlyAsciiLettersHaveACaseAndOnlyAsciiDigitsAValue) {
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        const auto unit = static_cast<wchar_t>(code);
        const bool upper = code >= 'A' && code <= 'Z';
        const bool lower = code >= 'a' && code <= 'z';
        ASSERT_EQ(IsAsciiLetter(unit), upper || lower) << code;
        ASSERT_EQ(AsciiLower(unit), upper ? static_cast<wchar_t>(code + 32) : unit) << code;
        ASSERT_EQ(AsciiUpper(unit), lower ? static_cast<wchar_t>(code - 32) : unit) << code;
        ASSERT_EQ(IsDecimalDigit(unit), code >= '0' && code <= '9') << code;
        const int hex = code >= '0' && code <= '9'   ? static_cast<int>(code - '0')
                        : code >= 'a' && code <= 'f' ? static_cast<int>(code - 'a' + 10)
                        : code >= 'A' && code <= 'F' ? static_cast<int>(code - 'A' + 10)
                                                     : -1;
        ASSERT_EQ(HexDigitValue(unit), hex) << code;
    }
}

TEST(AsciiTextTest, HexTextGivesAtLeastTheDigitsAskedFor) {
    struct Case {
        const char* name;
        std::uint32_t value;
        std::size_t minDigits;
        bool upper;
        std::wstring expected;
    };
    const Case cases[] = {
        {"zero", 0, 1, true, L"0"},
        {"zero padded", 0, 8, false, L"00000000"},
        {"capitals", 0xBEEF, 1, true, L"BEEF"},
        {"small letters padded", 0x8007000Eu, 8, false, L"8007000e"},
        {"more digits than asked", 0x12345, 2, true, L"12345"},
        {"highest", 0xFFFFFFFFu, 1, true, L"FFFFFFFF"},
        {"no minimum", 0x1F600, 0, true, L"1F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HexText(c.value, c.minDigits, c.upper), c.expected);
    }
}

}  // namespace
}  // namespace linemender
