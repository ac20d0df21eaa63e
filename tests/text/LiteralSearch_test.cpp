#include "text/LiteralSearch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linemender {
namespace {

using ::testing::ElementsAreArray;

// Every position Find reports, asking again one unit after each: overlapping candidates show.
std::vector<std::size_t> AllStarts(const LiteralSearch& search, const std::wstring& text) {
    std::vector<std::size_t> starts;
    for (std::size_t position = search.Find(text, 0); position != LiteralSearch::NotFound;
         position = search.Find(text, position + 1)) {
        starts.push_back(position);
    }
    return starts;
}

TEST(LiteralSearchTest, FindsEveryStart) {
    const struct {
        const char* name;
        std::wstring needle;
        bool ignoreCase;
        bool wholeWord;
        std::wstring text;
        std::vector<std::size_t> starts;
    } cases[] = {
        {"Single", L"a", false, false, L"banana", {1, 3, 5}},
        {"SingleIgnoringCase", L"a", true, false, L"bAnAna", {1, 3, 5}},
        {"Overlapping", L"aa", false, false, L"aaaa", {0, 1, 2}},
        {"RepeatedPrefix", L"aab", false, false, L"aaab", {1}},
        {"IgnoringCase", L"Ab", true, false, L"ab AB aB xb", {0, 3, 6}},
        {"MatchingCase", L"Ab", false, false, L"ab AB Ab", {6}},
        {"Latin1DoesNotFold", L"\xE9t", true, false, L"\xC9T \xE9T", {3}},
        {"AtTheEnd", L"yz", false, false, L"xyz", {1}},
        {"LongerThanText", L"abcd", false, false, L"abc", {}},
        {"UnitsSharingLowByte",
         L"\x161"
         L"a",
         false,
         false,
         L"\x161\x161"
         L"a a\x161",
         {1}},
        {"WholeWord", L"cat", false, true, L"concatenate cat cat_ (cat)", {12, 22}},
        {"WholeWordNonWordEnds", L"-x-", false, true, L"a-x-b -x-", {1}},
        {"WholeWordDigitsAreWordUnits", L"id", false, true, L"9id id9 id", {8}},
        {"EmptyEverywhere", L"", false, false, L"ab", {0, 1, 2}},
        {"EmptyAtBoundaries", L"", false, true, L"ab c", {0, 2, 3, 4}},
        {"EmptyOnEmptyText", L"", false, false, L"", {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LiteralSearch search(c.needle, c.ignoreCase, c.wholeWord);
        EXPECT_THAT(AllStarts(search, c.text), ElementsAreArray(c.starts));
    }
}

TEST(LiteralSearchTest, StartsAtTheGivenPosition) {
    const LiteralSearch search(L"ab", false, false);
    EXPECT_EQ(search.Find(L"abab", 1), 2u);
    EXPECT_EQ(search.Find(L"abab", 3), LiteralSearch::NotFound);
    EXPECT_EQ(search.Find(L"abab", 9), LiteralSearch::NotFound);
    const LiteralSearch empty(L"", false, false);
    EXPECT_EQ(empty.Find(L"ab", 2), 2u);
    EXPECT_EQ(empty.Find(L"ab", 3), LiteralSearch::NotFound);
}

// A word boundary depends on the unit before the start, even when the search starts there.
TEST(LiteralSearchTest, WholeWordLooksBeforeTheStartPosition) {
    const LiteralSearch search(L"cat", false, true);
    EXPECT_EQ(search.Find(L"xcat cat", 1), 5u);
}

TEST(LiteralSearchTest, FindsInLongText) {
    std::wstring text(1'000'000, L'a');
    text += L"needle";
    const LiteralSearch search(L"NEEDLE", true, false);
    EXPECT_EQ(search.Find(text, 0), 1'000'000u);
    EXPECT_EQ(search.Length(), 6u);
}

}  // namespace
}  // namespace linemender
