// How a repair finding shows what a second pass changes: the lines that differ on each side, in
// words that always show text (never a pair of bare quotes).
#include "ChangedLines.h"

#include <gtest/gtest.h>

namespace linemender::testing {
namespace {

TEST(ChangedLinesTest, ShowsTheDifferingLinesOfEachSideInOneLine) {
    struct Case {
        const char* name;
        std::wstring before;
        std::wstring after;
        std::wstring shownBefore;
        std::wstring shownAfter;
        std::wstring described;
    };
    const Case cases[] = {
        {"LineChanged", L"a=1\r\nport=8080\r\nz=2\r\n", L"a=1\r\nport=808080\r\nz=2\r\n", L"port=8080", L"port=808080",
         L"\"port=8080\" becomes \"port=808080\""},
        {"LineAppended", L"a=1\r\nb=2\r\n", L"a=1\r\nb=2\r\nb=2\r\n", L"", L"b=2", L"it adds \"b=2\""},
        // A block that opens with an empty line: its first line alone would show as nothing.
        {"BlockAfterEmptyLine", L"a=1\r\n\r\n[s]\r\n", L"a=1\r\n\r\n[s]\r\n\r\n[s]\r\n", L"", L"\\n[s]",
         L"it adds \"\\n[s]\""},
        {"EmptyLineAppended", L"a=1\r\n", L"a=1\r\n\r\n", L"", L"", L"it adds an empty line"},
        {"LineRemoved", L"a=1\r\nb=2\r\nc=3\r\n", L"a=1\r\nc=3\r\n", L"b=2", L"", L"it removes \"b=2\""},
        {"LineEmptied", L"a=1\r\nb=2\r\n", L"a=1\r\n\r\n", L"b=2", L"", L"\"b=2\" becomes an empty line"},
        {"LastLineWithoutLineEnd", L"a=1\r\nb", L"a=1\r\nbb", L"b", L"bb", L"\"b\" becomes \"bb\""},
        {"LineInsertedBetween", L"a\r\nb\r\n", L"a\r\nx\r\nb\r\n", L"", L"x", L"it adds \"x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const check::RepairChange change = check::ChangedLines(c.before, c.after);
        EXPECT_EQ(change.Before, c.shownBefore);
        EXPECT_EQ(change.After, c.shownAfter);
        const std::wstring described = check::DescribeChange(change);
        EXPECT_EQ(described, c.described);
        EXPECT_EQ(described.find(L"\"\""), std::wstring::npos);
    }
}

TEST(ChangedLinesTest, LongLinesAreCut) {
    const std::wstring line(400, L'x');
    const check::RepairChange change = check::ChangedLines(L"a\n", L"a\n" + line + L"\n");
    EXPECT_EQ(change.After, std::wstring(160, L'x') + L"...");
}

}  // namespace
}  // namespace linemender::testing
