#include "platform/CodePages.h"

#include <gtest/gtest.h>

#include <string>

#include "standin/control.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

using namespace std::string_literals;

class CodePagesTest : public testing::HostTest {};

TEST_F(CodePagesTest, CountedTextGoesBothWaysZeroBytesIncluded) {
    struct Case {
        const char* name;
        UINT codePage;
        std::string bytes;
        std::wstring text;
    };
    const Case cases[] = {
        {"ansi", CP_ACP, "caf\xE9\0x"s, L"caf\u00E9\0x"s},
        {"ansi byte 1252 leaves undefined", CP_ACP, "\x81", L"\u0081"},
        {"utf-8", CP_UTF8, "caf\xC3\xA9\0x"s, L"caf\u00E9\0x"s},
        {"empty", CP_ACP, "", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring text = L"left over";
        ASSERT_TRUE(DecodeCodePage(c.codePage, c.bytes, text));
        EXPECT_EQ(text, c.text);
        std::string bytes = "left over";
        ASSERT_TRUE(EncodeCodePage(c.codePage, c.text, bytes));
        EXPECT_EQ(bytes, c.bytes);
    }
}

// Decoding is one call; encoding one call a piece of text. Any of them may be refused, and
// non-empty data then never passes for empty text.
TEST_F(CodePagesTest, RefusedConversionFails) {
    std::wstring text;
    standin::FailNthCall("MultiByteToWideChar", 1);
    EXPECT_FALSE(DecodeCodePage(CP_ACP, "abc", text));
    EXPECT_EQ(standin::CallCount("MultiByteToWideChar"), 1);
    const std::wstring twoPieces(kConversionPieceUnits + 1, L'a');
    for (const int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        standin::ClearFaults();
        std::string bytes;
        standin::FailNthCall("WideCharToMultiByte", nth);
        EXPECT_FALSE(EncodeCodePage(CP_ACP, twoPieces, bytes));
    }
}

// A character the code page lacks has no bytes: neither the default character nor a look-alike.
TEST_F(CodePagesTest, AnsiExactlyRefusesWhatTheCodePageCannotHold) {
    struct Case {
        const char* name;
        std::wstring text;
        bool encoded;
        std::string bytes;
    };
    const Case cases[] = {
        {"code page characters", L"caf\u00E9 \u20AC \u0081", true, "caf\xE9 \x80 \x81"},
        {"the default character itself", L"a?", true, "a?"},
        {"empty", L"", true, ""},
        {"cjk", L"x\u4E2D", false, ""},
        {"best fit would write a", L"\u0101", false, ""},
        {"unpaired surrogate", L"\xD800", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = "left over";
        EXPECT_EQ(EncodeAnsiExactly(c.text, bytes), c.encoded);
        if (c.encoded) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

// There WC_NO_BEST_FIT_CHARS and the used-default answer are refused; only what has no UTF-8 fails.
TEST_F(CodePagesTest, AnsiExactlyOnASystemWhoseCodePageIsUtf8) {
    standin::SetAnsiCodePage(CP_UTF8);
    std::string bytes;
    ASSERT_TRUE(EncodeAnsiExactly(L"M\u00FCller \u4E2D", bytes));
    EXPECT_EQ(bytes, "M\xC3\xBCller \xE4\xB8\xAD");
    EXPECT_FALSE(EncodeAnsiExactly(L"a\xD800", bytes));
}

TEST_F(CodePagesTest, AnsiExactlyFailsWhenAnyCallIsRefused) {
    const std::wstring twoPieces(kConversionPieceUnits + 1, L'a');
    for (const int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        standin::FailNthCall("WideCharToMultiByte", nth);
        std::string bytes;
        EXPECT_FALSE(EncodeAnsiExactly(twoPieces, bytes));
        standin::ClearFaults();
        standin::FailNthCall("WideCharToMultiByte", nth);
        EXPECT_FALSE(AnsiGivesBack(twoPieces, std::string(twoPieces.size(), 'a')));
        standin::ClearFaults();
    }
}

// The check that ANSI bytes came back: what the text encodes to, piece by piece, against them.
TEST_F(CodePagesTest, AnsiGivesBackOnlyItsOwnBytes) {
    const std::wstring long1252 = std::wstring(kConversionPieceUnits, L'\u00e9') + L"\u20AC";
    const std::string longBytes = std::string(kConversionPieceUnits, '\xE9') + "\x80";
    EXPECT_TRUE(AnsiGivesBack(long1252, longBytes));
    EXPECT_FALSE(AnsiGivesBack(long1252, longBytes + "x"));
    EXPECT_FALSE(AnsiGivesBack(long1252, longBytes.substr(1)));
    EXPECT_FALSE(AnsiGivesBack(L"caf\u00e9", "cafe"));
    EXPECT_FALSE(AnsiGivesBack(L"x\u4E2D", "x?"));
    EXPECT_TRUE(AnsiGivesBack(L"", ""));
}

}  // namespace
}  // namespace linemender
