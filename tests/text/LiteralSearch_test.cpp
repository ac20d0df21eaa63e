#include "text/LiteralSearch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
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

// The plain definition, unit by unit: what Find must answer whichever unit it scans for.
std::size_t NaiveFind(std::wstring_view needle, bool ignoreCase, bool wholeWord, std::wstring_view text,
                      std::size_t from) {
    const auto fold = [&](wchar_t c) { return ignoreCase && c >= L'A' && c <= L'Z' ? wchar_t(c + 32) : c; };
    const auto word = [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_';
    };
    const auto boundary = [&](std::size_t at) {
        return (at > 0 && word(text[at - 1])) != (at < text.size() && word(text[at]));
    };
    for (std::size_t start = from; start + needle.size() <= text.size(); ++start) {
        bool same = true;
        for (std::size_t k = 0; same && k < needle.size(); ++k) same = fold(text[start + k]) == fold(needle[k]);
        if (same && (!wholeWord || (boundary(start) && boundary(start + needle.size())))) return start;
    }
    return LiteralSearch::NotFound;
}

// Random needles and texts over a few units, both cases of letters among them, a unit without
// case, a rare one, NUL and one beyond ASCII: every start from every position equals the plain
// definition's, so no choice of the unit scanned for, nor the windows both cases are scanned in,
// can change an answer. Long texts cross those windows.
TEST(LiteralSearchTest, AgreesWithThePlainDefinition) {
    const std::wstring units = std::wstring(L"aAbBe=_ #\xC9") + wchar_t(0);
    std::mt19937 random(24);
    for (int round = 0; round < 3000; ++round) {
        std::wstring needle(random() % 5, L' ');
        for (wchar_t& c : needle) c = units[random() % units.size()];
        // Long texts are sparse, so a first match lies windows away from where the search starts.
        const bool sparse = round % 40 < 4;
        std::wstring text(sparse ? 3000 + random() % 3000 : random() % 40, L' ');
        for (wchar_t& c : text) {
            const bool plain = sparse && random() % 300 != 0;
            c = plain ? L'=' : units[random() % (round % 3 == 0 ? 4 : units.size())];
        }
        const bool ignoreCase = (round & 1) != 0;
        const bool wholeWord = (round & 2) != 0;
        const LiteralSearch search(needle, ignoreCase, wholeWord);
        for (std::size_t from = 0; from <= text.size() + 1; from += (text.size() > 100 ? 97 : 1)) {
            ASSERT_EQ(search.Find(text, from), NaiveFind(needle, ignoreCase, wholeWord, text, from))
                << "round " << round << " from " << from;
        }
    }
}

// Letters ignoring case are scanned for in both cases, a stretch at a time: a match is found at
// every offset around where one stretch ends and the next begins, and in each case.
TEST(LiteralSearchTest, FindsAcrossScanStretches) {
    for (const std::wstring written : {L"aB", L"Ab"}) {
        for (std::size_t offset = 0; offset < 4200; ++offset) {
            std::wstring text(4300, L'=');
            text.replace(offset, 2, written);
            const LiteralSearch search(L"ab", true, false);
            ASSERT_EQ(search.Find(text, 0), offset) << "at " << offset;
            ASSERT_EQ(search.Find(text, offset + 1), LiteralSearch::NotFound) << "at " << offset;
        }
    }
}

}  // namespace
}  // namespace linemender
