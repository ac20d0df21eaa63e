#include <gtest/gtest.h>

#include <string>

#include "standin/StandInTestSupport.h"

namespace standin::testing {
namespace {

using StringsTest = StandInTest;

TEST_F(StringsTest, CompareStringOrdinalComparesUnitsWithOrWithoutCase) {
    struct Case {
        const char* name;
        std::wstring first;
        std::wstring second;
        BOOL ignoreCase;
        int expected;
    };
    const Case cases[] = {
        {"equal", L"abc", L"abc", FALSE, CSTR_EQUAL},
        {"case matters", L"abc", L"ABC", FALSE, CSTR_GREATER_THAN},
        {"case ignored", L"abc", L"ABC", TRUE, CSTR_EQUAL},
        {"latin-1 case ignored", L"caf\xE9", L"CAF\xC9", TRUE, CSTR_EQUAL},
        {"shorter first", L"ab", L"abc", TRUE, CSTR_LESS_THAN},
        {"by unit value, not by language", L"Z", L"a", FALSE, CSTR_LESS_THAN},
        {"zero inside counted text", std::wstring(L"a\0b", 3), std::wstring(L"a\0c", 3), FALSE, CSTR_LESS_THAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompareStringOrdinal(c.first.data(), static_cast<int>(c.first.size()), c.second.data(),
                                       static_cast<int>(c.second.size()), c.ignoreCase),
                  c.expected);
    }
    EXPECT_EQ(CompareStringOrdinal(L"abc", -1, L"ABC", -1, TRUE), CSTR_EQUAL);
}

TEST_F(StringsTest, CompareStringOrdinalRefusesMissingText) {
    EXPECT_EQ(CompareStringOrdinal(nullptr, 0, L"a", 1, TRUE), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CompareStringOrdinal(L"a", -2, L"a", 1, TRUE), 0);
    standin::FailNthCall("CompareStringOrdinal");
    EXPECT_EQ(CompareStringOrdinal(L"a", 1, L"a", 1, TRUE), 0);
}

}  // namespace
}  // namespace standin::testing
