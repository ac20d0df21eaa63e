// Unified diffs as diff -u writes them: ranges, context, line ends kept, the missing last line feed.
#include "UnifiedDiff.h"

#include <gtest/gtest.h>

namespace linemender::check {
namespace {

TEST(UnifiedDiffTest, HunksAreWrittenAsUnifiedDiffsWriteThem) {
    struct Case {
        const char* name;
        std::wstring before;
        std::wstring after;
        std::string hunks;
    };
    // Text in memory is UTF-16 in both builds: a character beyond the BMP is a surrogate pair.
    const Case cases[] = {
        {"ChangeWithThreeLinesOfContext", L"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", L"1\n2\n3\n4\nX\n6\n7\n8\n9\n10\n",
         "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+X\n 6\n 7\n 8\n"},
        {"TwoChangesCloseTogetherShareAHunk", L"1\n2\n3\n4\n5\n6\n7\n8\n9\n", L"X\n2\n3\n4\n5\n6\n7\nY\n9\n",
         "@@ -1,9 +1,9 @@\n-1\n+X\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+Y\n 9\n"},
        {"ContextAtTheEndIsThreeLinesToo", L"1\n2\n3\n4\n5\n6\n7\n8\n9\n", L"1\n2\n3\n4\nX\n6\n7\n8\n9\n",
         "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+X\n 6\n 7\n 8\n"},
        {"TwoHunksFarApart", L"a\n1\n2\n3\n4\n5\n6\n7\nz\n", L"A\n1\n2\n3\n4\n5\n6\n7\nZ\n",
         "@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n 3\n@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-z\n+Z\n"},
        {"ConsecutiveChangesDeleteFirst", L"a\nb\nc\n", L"A\nB\nc\n", "@@ -1,3 +1,3 @@\n-a\n-b\n+A\n+B\n c\n"},
        {"SingleLineRangesLeaveOutTheCount", L"only\n", L"changed\n", "@@ -1 +1 @@\n-only\n+changed\n"},
        {"EmptyBeforeIsRangeZero", L"", L"n1\nn2\n", "@@ -0,0 +1,2 @@\n+n1\n+n2\n"},
        {"CarriageReturnsStayInTheLines", L"k=1\r\n", L"k=2\r\n", "@@ -1 +1 @@\n-k=1\r\n+k=2\r\n"},
        {"MissingLastLineFeedIsMarked", L"a\nb", L"a\nb\n",
         "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
        {"TextBeyondAsciiInUtf8", L"caf\u00e9\n", L"\u20ac\xD83D\xDE00\n",
         "@@ -1 +1 @@\n-caf\xC3\xA9\n+\xE2\x82\xAC\xF0\x9F\x98\x80\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnifiedDiff(L"C:\\f.ini", {c.before, L"ANSI"}, {c.after, L"ANSI, after"}),
                  "--- C:\\f.ini\tANSI\n+++ C:\\f.ini\tANSI, after\n" + c.hunks);
    }
}

TEST(UnifiedDiffTest, EqualTextsHaveNoDiff) {
    EXPECT_EQ(UnifiedDiff(L"C:\\f.ini", {L"a\n", L"x"}, {L"a\n", L"y"}), "");
}

}  // namespace
}  // namespace linemender::check
