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

// Either call of a conversion may be refused; non-empty data then never passes for empty text.
TEST_F(CodePagesTest, RefusedConversionFails) {
    for (const int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        std::wstring text;
        standin::FailNthCall("MultiByteToWideChar", nth);
        EXPECT_FALSE(DecodeCodePage(CP_ACP, "abc", text));
        std::string bytes;
        standin::FailNthCall("WideCharToMultiByte", nth);
        EXPECT_FALSE(EncodeCodePage(CP_ACP, L"abc", bytes));
        standin::ClearFaults();
    }
}

}  // namespace
}  // namespace linemender
