#include "text/FindReplace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/CompiledRule.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

using namespace RuleOption;

ReplaceRule Rule(std::wstring find, std::wstring replace, std::int32_t options) {
    ReplaceRule rule;
    rule.FindPattern = std::move(find);
    rule.ReplacePattern = std::move(replace);
    rule.Options = options;
    return rule;
}

TEST(EscapePatternTest, PutsOneBackslashBeforeEachSpecialCharacterOnly) {
    EXPECT_EQ(EscapePattern(L"^$\\.*+?()[]{}|"), L"\\^\\$\\\\\\.\\*\\+\\?\\(\\)\\[\\]\\{\\}\\|");
    EXPECT_EQ(EscapePattern(L"a-b/c,d e"), L"a-b/c,d e");
    const std::wstring withNul(L"a\0.", 3);
    EXPECT_EQ(EscapePattern(withNul), std::wstring(L"a\0\\.", 4));
    const std::wstring special = L"^$\\.*+?()[]{}|";
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        const std::wstring one(1, static_cast<wchar_t>(unit));
        const bool escaped = special.find(one.front()) != std::wstring::npos;
        ASSERT_EQ(EscapePattern(one), escaped ? L"\\" + one : one) << std::hex << unit;
        ASSERT_EQ(EscapeReplacement(one), unit == L'$' ? L"$$" : one) << std::hex << unit;
    }
}

TEST(EscapeReplacementTest, DoublesEveryDollar) {
    EXPECT_EQ(EscapeReplacement(L"cost $5 $$ $&"), L"cost $$5 $$$$ $$&");
    EXPECT_EQ(EscapeReplacement(L"C:\\new"), L"C:\\new");
}

struct ReplaceCase {
    const char* name;
    std::wstring find;
    std::wstring replace;
    std::int32_t options;
    std::wstring text;
    std::wstring expected;
};

TEST(ApplyReplaceRuleTest, OptionCombinations) {
    const ReplaceCase cases[] = {
        {"LiteralDotIsNoWildcard", L"a.b", L"X", 0, L"a.b axb", L"X axb"},
        {"RegexDotIsWildcard", L"a.b", L"X", UseRegex, L"a.b axb", L"X X"},
        {"LiteralDollarAndSpace", L"cost $5", L"price", 0, L"cost $5, cost 5", L"price, cost 5"},
        {"ReplacementDollarIsLiteralWithoutExpand", L"(\\w+)=", L"$1:", UseRegex, L"key=v", L"$1:v"},
        {"ReplacementGroupWithExpand", L"(\\w+)=", L"$1:", UseRegex | ExpandReplacement, L"key=v", L"key:v"},
        {"LiteralDollarsInBothTexts", L"$PATH$", L"$$HOME$", 0, L"x=$PATH$;", L"x=$$HOME$;"},
        {"LiteralFindWithExpandedMatch", L"$v", L"[$&]", ExpandReplacement, L"a $v b", L"a [$v] b"},
        {"WholeWordOnlyTheFreeWord", L"cat", L"dog", WholeWord, L"concatenate cat.", L"concatenate dog."},
        {"WithoutWholeWordEveryOccurrence", L"cat", L"dog", 0, L"concatenate cat.", L"condogenate dog."},
        {"IgnoringCaseByDefault", L"abc", L"x", 0, L"abc ABC aBc", L"x x x"},
        {"MatchCase", L"abc", L"x", MatchCase, L"abc ABC aBc", L"x ABC aBc"},
        {"FirstOnly", L"a", L"b", FirstOnly, L"aaa", L"baa"},
        {"FirstOnlyWithRegex", L"a+", L"b", UseRegex | FirstOnly, L"aa-aa", L"b-aa"},
        {"EmptyFindInsertsEverywhere", L"", L"-", 0, L"abc", L"-a-b-c-"},
        {"EmptyFindOnEmptyText", L"", L"-", 0, L"", L"-"},
        {"EmptyFindFirstOnly", L"", L"-", FirstOnly, L"abc", L"-abc"},
        {"EmptyFindWholeWordAtBoundaries", L"", L"|", WholeWord, L"ab cd", L"|ab| |cd|"},
        {"WholeWordRegexAlternationIsWholeWordsOnly", L"foo|bar", L"X", UseRegex | WholeWord,
         L"xfoo barx foo bar", L"xfoo barx X X"},
        {"WholeWordAlternativesDoNotMatchInsideWords", L"cat|dog", L"X", UseRegex | MatchCase | WholeWord,
         L"catalog hotdog cat dog", L"catalog hotdog X X"},
        {"WholeWordKeepsGroupNumbers", L"(\\w)=(\\w)", L"$2=$1", UseRegex | WholeWord | ExpandReplacement,
         L"a=b xa=b", L"b=a xa=b"},
        {"NoMatchLeavesText", L"zzz", L"y", 0, L"abc", L"abc"},
        {"BackslashesInReplacementStayLiteral", L"dir", L"C:\\new\\$&", ExpandReplacement, L"dir", L"C:\\new\\dir"},
        {"NulInFindAndReplacement", std::wstring(L"a\0", 2), std::wstring(L"\0", 1), 0, std::wstring(L"a\0b\0a\0", 6),
         std::wstring(L"\0b\0\0", 4)},
        {"NulInRegex", std::wstring(L"[\0]+", 4), L"_", UseRegex, std::wstring(L"x\0\0y", 4), L"x_y"},
        {"SurrogatePairAsLiteral", L"\xD83D\xDE00", L"<smile>", 0, L"a\xD83D\xDE00" L"b\xD83D", L"a<smile>b\xD83D"},
        {"SurrogatePairInRegexClassMatchesEachHalf", L"[\xD83D\xDE00]", L"_", UseRegex, L"a\xD83D\xDE00" L"b", L"a__b"},
        {"DotMatchesOneHalfOfAPair", L"a.b", L"_", UseRegex, L"a\xD83D\xDE00" L"b a\xDE00" L"b", L"a\xD83D\xDE00" L"b _"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplaceRule rule = Rule(c.find, c.replace, c.options);
        std::wstring text = c.text;
        EXPECT_TRUE(ApplyReplaceRule(rule, text));
        EXPECT_EQ(text, c.expected);
    }
}

TEST(ApplyReplaceRuleTest, UnclosedParenthesisFailsAndLeavesText) {
    const ReplaceRule rule = Rule(L"(abc", L"x", UseRegex);
    std::wstring text = L"(abc abc";
    EXPECT_FALSE(ApplyReplaceRule(rule, text));
    EXPECT_EQ(text, L"(abc abc");
    // The same failure on the next file, from the kept compiled form.
    EXPECT_FALSE(ApplyReplaceRule(rule, text));
    EXPECT_EQ(text, L"(abc abc");
}

// The group around a whole-word pattern would close what these leave open or open what they close.
TEST(ApplyReplaceRuleTest, WholeWordPatternMalformedOnItsOwnFails) {
    for (const wchar_t* pattern : {L"a)|(b", L"a)(?:b", L"(a", L"a)"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(pattern)));
        const ReplaceRule rule = Rule(pattern, L"x", UseRegex | WholeWord);
        std::wstring text = L"a b a)|(b";
        EXPECT_FALSE(ApplyReplaceRule(rule, text));
        EXPECT_EQ(text, L"a b a)|(b");
    }
}

TEST(ApplyReplaceRuleTest, CatastrophicBacktrackingFailsInsteadOfHanging) {
    const ReplaceRule rule = Rule(L"(a*)*b", L"x", UseRegex);
    const std::wstring original(400, L'a');
    std::wstring text = original;
    EXPECT_FALSE(ApplyReplaceRule(rule, text));
    EXPECT_EQ(text, original);
}

std::wstring Repeated(const std::wstring& piece, int count) {
    std::wstring text;
    for (int n = 0; n < count; ++n) text += piece;
    return text;
}

// Patterns that explode as expressions or as matches: the rule fails at once and the text stays.
TEST(ApplyReplaceRuleTest, ExplodingPatternsFailAndLeaveTheText) {
    std::wstring alternatives;
    for (int n = 0; n < 100000; ++n) alternatives += (n == 0 ? L"k" : L"|k") + std::to_wstring(n % 10);
    const struct {
        const char* name;
        std::wstring find;
        std::wstring text;
    } cases[] = {
        {"NestedGroups", Repeated(L"(", 10000) + L"a" + Repeated(L")", 10000), L"aaa"},
        {"LookbehindOfManyAlternatives", L"(?<=" + alternatives + L")=", L"k1=v"},
        {"LookbehindOfAlternationsInARow", L"(?<=" + Repeated(L"(?:a|b)", 40) + L")=", L"ab=v"},
        {"NestedQuantifiers", L"((a+)+)+b", std::wstring(1000, L'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring text = c.text;
        EXPECT_FALSE(ApplyReplaceRule(Rule(c.find, L"-", UseRegex), text));
        EXPECT_EQ(text, c.text);
    }
}

// Large expressions that are sound compile and match.
TEST(ApplyReplaceRuleTest, LargeSoundPatternsApply) {
    std::wstring alternatives;
    for (int n = 99999; n >= 0; --n) alternatives += L"k" + std::to_wstring(n) + (n == 0 ? L"" : L"|");
    const struct {
        const char* name;
        std::wstring find;
        std::wstring text;
        std::wstring expected;
    } cases[] = {
        {"CountedRepeatOfAMillion", L"a{1000000}", std::wstring(1000001, L'a'), L"-a"},
        {"NestedCountedRepeats", L"(?:a{1000}){1000}", std::wstring(1000001, L'a'), L"-a"},
        {"RepeatBoundPastThirtyTwoBits", L"a{0,4294967296}b", L"aab", L"-"},
        {"HundredThousandAlternatives", alternatives, L"k99999 k5 k", L"- - k"},
        {"NestedGroups399", Repeated(L"(", 399) + L"a" + Repeated(L")", 399), L"aba", L"-b-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring text = c.text;
        EXPECT_TRUE(ApplyReplaceRule(Rule(c.find, L"-", UseRegex), text));
        EXPECT_EQ(text, c.expected);
    }
}

TEST(ApplyReplaceRuleTest, DotStarOnTenMillionCharacterLineNeitherCrashesNorFails) {
    const ReplaceRule rule = Rule(L".*", L"k", UseRegex);
    std::wstring text(10'000'000, L'x');
    text += L"\nend";
    ASSERT_TRUE(ApplyReplaceRule(rule, text));
    // Each line is matched whole, then once more empty at its end, as ECMAScript iterates.
    EXPECT_EQ(text, L"kk\nkk");
}

TEST(ApplyReplaceRuleTest, KeepsCompiledFormAndRebuildsWhenTheRuleChanges) {
    ReplaceRule rule = Rule(L"a", L"b", 0);
    std::wstring text = L"aa";
    ASSERT_TRUE(ApplyReplaceRule(rule, text));
    ASSERT_NE(rule.Compiled, nullptr);
    const CompiledRule* first = rule.Compiled.get();
    text = L"aa";
    ASSERT_TRUE(ApplyReplaceRule(rule, text));
    EXPECT_EQ(rule.Compiled.get(), first);

    rule.FindPattern = L"a+";
    rule.Options = UseRegex;
    text = L"aa";
    ASSERT_TRUE(ApplyReplaceRule(rule, text));
    EXPECT_EQ(text, L"b");
}

class ApplyContentRuleTest : public testing::HostTest {
protected:
    static ContentRule Content(std::int32_t options, TextEncoding encoding = TextEncoding::Ansi) {
        ContentRule rule;
        rule.Options = options;
        rule.Text = L"NEW";
        rule.Encoding = encoding;
        return rule;
    }
};

TEST_F(ApplyContentRuleTest, EachCombinationOnExistingAndMissingFile) {
    struct Case {
        const char* name;
        std::int32_t options;
        std::wstring onExisting;  // text "old" of a file that exists
        std::wstring onMissing;   // text "" of a file that does not
    };
    const Case cases[] = {
        {"Create", CreateIfMissing, L"old", L"NEW"},
        {"Append", AppendIfExists, L"oldNEW", L""},
        {"Replace", ReplaceIfExists, L"NEW", L""},
        {"CreateAppend", CreateIfMissing | AppendIfExists, L"oldNEW", L"NEW"},
        {"CreateReplace", CreateIfMissing | ReplaceIfExists, L"NEW", L"NEW"},
        {"AppendReplaceAppends", AppendIfExists | ReplaceIfExists, L"oldNEW", L""},
        {"All", CreateIfMissing | AppendIfExists | ReplaceIfExists, L"oldNEW", L"NEW"},
    };
    WriteBytes(L"C:\\cfg\\present.ini", "old");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ContentRule rule = Content(c.options);

        TargetFile present(L"C:\\cfg\\present.ini", false);
        present.Encoding = TextEncoding::Utf16Le;
        std::wstring text = L"old";
        EXPECT_TRUE(ApplyContentRule(rule, true, present, text));
        EXPECT_EQ(text, c.onExisting);
        EXPECT_EQ(present.Encoding, TextEncoding::Utf16Le);  // an existing file keeps the encoding it was read in

        TargetFile missing(L"C:\\cfg\\missing.ini", false);
        text.clear();
        EXPECT_TRUE(ApplyContentRule(rule, false, missing, text));
        EXPECT_EQ(text, c.onMissing);
        EXPECT_EQ(missing.Encoding, (c.options & CreateIfMissing) != 0 ? TextEncoding::Ansi : TextEncoding::NotSet);
    }
    EXPECT_EQ(ReadBytes(L"C:\\cfg\\present.ini"), "old");
    EXPECT_FALSE(Exists(L"C:\\cfg\\missing.ini"));
}

TEST_F(ApplyContentRuleTest, ExistenceAsGivenWinsOverTheDisk) {
    const ContentRule append = Content(CreateIfMissing | AppendIfExists, TextEncoding::Utf8Bom);
    TargetFile missing(L"C:\\cfg\\missing.ini", false);
    std::wstring text = L"old";
    EXPECT_TRUE(ApplyContentRule(append, true, missing, text));
    EXPECT_EQ(text, L"oldNEW");
    EXPECT_EQ(missing.Encoding, TextEncoding::NotSet);
    WriteBytes(L"C:\\cfg\\present.ini", "old");
    TargetFile present(L"C:\\cfg\\present.ini", false);
    text.clear();
    EXPECT_TRUE(ApplyContentRule(append, false, present, text));
    EXPECT_EQ(text, L"NEW");
    EXPECT_EQ(present.Encoding, TextEncoding::Utf8Bom);
}

TEST_F(ApplyContentRuleTest, CreatedFileTakesTheRulesEncoding) {
    for (const TextEncoding encoding : {TextEncoding::Ansi, TextEncoding::Utf8Bom, TextEncoding::Utf16LeBom}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        TargetFile file(L"C:\\new.ini", false);
        std::wstring text;
        EXPECT_TRUE(ApplyContentRule(Content(CreateIfMissing, encoding), false, file, text));
        EXPECT_EQ(file.Encoding, encoding);
        EXPECT_EQ(text, L"NEW");
    }
}

}  // namespace
}  // namespace linemender
