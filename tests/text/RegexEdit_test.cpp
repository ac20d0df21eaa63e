#include "text/RegexEdit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/AllocationFault.h"
#include "text/CompiledRule.h"
#include "text/TextFileCodec.h"

namespace linemender {
namespace {

using namespace RuleOption;

std::shared_ptr<const CompiledRule> Compile(std::wstring find, std::wstring replace, std::int32_t options) {
    return CompileRule(ReplaceRule{.FindPattern = std::move(find), .ReplacePattern = std::move(replace)},
                       options | UseRegex, SearchRoute::Regex);
}

// The same rule without its literals: every text goes through the expression from every place.
std::shared_ptr<const CompiledRule> WithoutPrefilter(const std::shared_ptr<const CompiledRule>& compiled) {
    auto bare = std::make_shared<CompiledRule>(*compiled);
    bare->Required.reset();
    bare->Starts.clear();
    return bare;
}

std::wstring Repeated(const std::wstring& piece, std::size_t count) {
    std::wstring text;
    for (std::size_t n = 0; n < count; ++n) text += piece;
    return text;
}

// A text with the room the codec gives a file's text.
std::wstring AsRead(const std::wstring& text) {
    std::wstring read;
    read.reserve(TextCapacityFor(text.size()));
    read.assign(text);
    return read;
}

TEST(RegexEditTest, PrefilterChangesNoResult) {
    struct Case {
        const char* name;
        std::wstring find;
        std::wstring replace;
        std::int32_t options;
        std::wstring text;
        std::wstring expected;
    };
    const Case cases[] = {
        {"PrefixWithGroups", L"port=(\\d+)", L"port=$1$1", MatchCase | ExpandReplacement, L"port=80 port= port=9",
         L"port=8080 port= port=99"},
        {"TextWithoutTheLiteral", L"port=(\\d+)", L"x", MatchCase, L"Port=80 sport:1", L"Port=80 sport:1"},
        {"IgnoringCaseFoldsAscii", L"PORT=\\d", L"p", 0, L"port=1 PoRt=2 port=x", L"p p port=x"},
        {"IgnoringCaseLeavesOtherLetters", L"\u00c9t\u00e9=\\d", L"x", 0, L"\u00e9t\u00e9=1 \u00c9T\u00c9=2 \u00c9t\u00e9=3",
         L"\u00e9t\u00e9=1 \u00c9T\u00c9=2 x"},
        {"CandidateThatFailsThenOneThatHolds", L"ab\\d", L"<$&>", ExpandReplacement, L"aab ab ab7", L"aab ab <ab7>"},
        {"OverlappingCandidates", L"aab", L"x", MatchCase, L"aaab aaaab", L"ax aax"},
        {"WordBoundaryBeforeTheLiteral", L"\\bkey=\\w+", L"k", MatchCase, L"monkey=1 key=2", L"monkey=1 k"},
        {"LookbehindBeforeTheLiteral", L"(?<=\\[)id\\d", L"ID", MatchCase, L"id1 [id2 [id", L"id1 [ID [id"},
        {"WholeWord", L"ab\\d", L"x", WholeWord, L"ab1 cab2 ab3d ab4", L"x cab2 ab3d x"},
        {"FirstOnly", L"ab\\d", L"x", FirstOnly, L"ab ab1 ab2", L"ab x ab2"},
        {"StartOfTextOnlyAtTheStart", L"^ab\\d", L"x", 0, L"ab1 ab2", L"x ab2"},
        {"LiteralInTheMiddle", L"\\w+=on;", L"set;", MatchCase, L"a=on; b=off; c=on;", L"set; b=off; set;"},
        {"LeadingAlternatives", L"(Server|Host)=(\\w+)", L"$1=db.$2", MatchCase | ExpandReplacement,
         L"Server=a; LocalHost=b; host=c; Hosts=d", L"Server=db.a; LocalHost=db.b; host=c; Hosts=d"},
        {"PrefixAndSuffixOfTheText", L"b(\\d)", L"[$`|$']", ExpandReplacement, L"ab1cb2", L"a[a|cb2]c[ab1c|]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto compiled = Compile(c.find, c.replace, c.options);
        std::wstring filtered = c.text;
        std::wstring plain = c.text;
        const RuleResult withPrefilter = compiled->Apply(filtered);
        const RuleResult without = WithoutPrefilter(compiled)->Apply(plain);
        ASSERT_TRUE(withPrefilter.Applied);
        ASSERT_TRUE(without.Applied);
        EXPECT_EQ(filtered, c.expected);
        EXPECT_EQ(plain, c.expected);
        EXPECT_EQ(withPrefilter.Matches, without.Matches);
        EXPECT_EQ(withPrefilter.Changed, without.Changed);
    }
}

// A pattern whose matches would explode never reaches a text without its literal: the rule holds
// where, searched, it fails for complexity.
TEST(RegexEditTest, TextWithoutTheLiteralIsNotSearched) {
    const auto compiled = Compile(L"(a*)*b", L"x", MatchCase);
    ASSERT_TRUE(compiled->Required.has_value());
    const std::wstring original(400, L'a');
    std::wstring text = original;
    EXPECT_TRUE(compiled->Apply(text).Applied);
    EXPECT_EQ(text, original);
    EXPECT_FALSE(WithoutPrefilter(Compile(L"(a*)*b", L"x", MatchCase))->Apply(text).Applied);
    EXPECT_EQ(text, original);
}

// Growing, shrinking and mixed edits, many matches or few: rebuilt in the text's own buffer where
// the records are few and the room suffices, else built beside; the same text either way.
TEST(RegexEditTest, EditsInPlaceWhereRecordsAndRoomAllow) {
    // Enough units between matches that records of whole expansions fit in place.
    const std::wstring gap(400, L' ');
    struct Case {
        const char* name;
        std::wstring find;
        std::wstring replace;
        std::wstring piece;  // the text is this many times over
        std::size_t count;
        std::wstring expected;  // the edited piece
        bool inPlace;           // with the codec's room
    };
    const Case cases[] = {
        {"Shrinking", L"port=(\\d+);", L"$1;", L"port=80;" + gap, 200, L"80;" + gap, true},
        {"GrowingWithinRoom", L"(\\d+);", L"$1$1;", L"p=80;" + gap, 200, L"p=8080;" + gap, true},
        {"GrowingThenShrinking", L"x+", L"yy", L"x" + gap + L"xxxxx" + gap + L"x" + gap, 100,
         L"yy" + gap + L"yy" + gap + L"yy" + gap, true},
        {"ShrinkingThenGrowing", L"x+", L"yy", L"xxxxx" + gap + L"x" + gap + L"x" + gap + L"x" + gap, 100,
         L"yy" + gap + L"yy" + gap + L"yy" + gap + L"yy" + gap, true},
        {"MatchesAtBothEnds", L"x+", L"yy", L"x" + gap + L"xxx", 1, L"yy" + gap + L"yy", true},
        {"OneMatchEveryLine", L"timeout=(\\d+)", L"timeout=6$1", L"host=localhost\r\nport=80\r\ntimeout=30\r\n",
         2000, L"host=localhost\r\nport=80\r\ntimeout=630\r\n", true},
        // A group in a lookahead lies outside the match: its expansion is kept whole.
        {"KeptExpansions", L"\\d(?=(;))", L"<$1>", L"p=8;" + gap, 200, L"p=<;>;" + gap, true},
        {"GrowingBeyondRoom", L"(\\d+);", L"$1$1$1;", L"p=80;", 2000, L"p=808080;", false},
        {"MatchesTooDense", L"(a)(b)", L"$2$1", L"ab-", 2000, L"ba-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring original = Repeated(c.piece, c.count);
        const std::wstring expected = Repeated(c.expected, c.count);
        const auto compiled = Compile(c.find, c.replace, MatchCase | ExpandReplacement);
        std::wstring roomy = AsRead(original);
        const wchar_t* const before = roomy.data();
        std::wstring tight = original;
        tight.shrink_to_fit();
        ASSERT_TRUE(compiled->Apply(roomy).Applied);
        ASSERT_TRUE(compiled->Apply(tight).Applied);
        EXPECT_EQ(roomy, expected);
        EXPECT_EQ(tight, expected);
        EXPECT_EQ(roomy.data() == before, c.inPlace);
    }
}

// No second text of the file's size is made: an allocation as big as a tenth of the text is
// refused, and the edit is made all the same.
TEST(RegexEditTest, BigTextIsEditedWithoutASecondWholeText) {
    const std::wstring lines = L"\r\nName=Service Host Configuration" + std::wstring(400, L'.') + L"\r\n";
    std::wstring text = AsRead(Repeated(L"Server=LocalHost;port=80;" + lines, 5000));
    const std::size_t textBytes = text.size() * sizeof(wchar_t);
    testing::FailNextAllocationOfAtLeast(textBytes / 10);
    const RuleResult result = Compile(L"port=(\\d+);", L"port=$1$1;", MatchCase | ExpandReplacement)->Apply(text);
    const bool refused = testing::AllocationFaultHappened();
    testing::ClearAllocationFault();
    EXPECT_TRUE(result.Applied);
    EXPECT_FALSE(refused);
    EXPECT_EQ(result.Matches, 5000u);
    EXPECT_EQ(text, Repeated(L"Server=LocalHost;port=8080;" + lines, 5000));
}

// The deadline is read inside a search, not only between matches: a search that finds nothing,
// each of its many places looking to the end of the text, stops at a budget of zero.
TEST(RegexEditTest, SearchWithoutMatchesKeepsTheBudget) {
    const auto compiled = Compile(L"x(?=.*y)", L"z", MatchCase);
    const std::wstring original(20000, L'x');
    std::wstring text = original;
    EXPECT_FALSE(compiled->Apply(text, std::chrono::milliseconds(0)).Applied);
    EXPECT_EQ(text, original);
}

}  // namespace
}  // namespace linemender
