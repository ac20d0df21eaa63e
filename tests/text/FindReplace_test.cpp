/*
 * Checks find and replace from the escaping helpers up to ApplyRule, which edits a text in memory
 * according to a rule. Rule builds a replace rule and Replace applies it, reporting whether it
 * could be applied rather than whether anything changed. The tables run option bits, malformed
 * patterns and very large patterns through that pair, and a failed rule has to leave the text as
 * it was. Later tests call ApplyRule directly to look at its full result and at content rules,
 * where the existence flag passed in and the option bits decide what becomes of the text and of
 * the target's encoding.
 */
#include "text/FindReplace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

#include "support/HostFixture.h"
#include "support/MakeRules.h"
#include "text/CompiledRule.h"

namespace linemender {
namespace {

using namespace RuleOption;

// Options are bits combined with |. With 0 the find text is literal, case is ignored, each
// occurrence is replaced, and a dollar in the replacement is plain text.
UpdateRule Rule(std::wstring find, std::wstring replace, std::int32_t options) {
    return testing::MakeReplaceRule(std::move(find), std::move(replace), options);
}

// A replace rule applied as the driver applies it; whether the file exists is no matter to it.
bool Replace(const UpdateRule& rule, std::wstring& text) {
    TargetFile file;
    // Applied is true for a rule that found no match; it turns false when the pattern cannot be
    // compiled or matching is given up.
    return ApplyRule(rule, true, file, text).Applied;
}

TEST(EscapePatternTest, PutsOneBackslashBeforeEachSpecialCharacterOnly) {
    EXPECT_EQ(EscapePattern(L"^$\\.*+?()[]{}|"), L"\\^\\$\\\\\\.\\*\\+\\?\\(\\)\\[\\]\\{\\}\\|");
    EXPECT_EQ(EscapePattern(L"a-b/c,d e"), L"a-b/c,d e");
    // The length is given because a NUL would otherwise end the string after "a". The NUL gets no
    // backslash, so the result grows by one unit, for the dot.
    const std::wstring withNul(L"a\0.", 3);
    EXPECT_EQ(EscapePattern(withNul), std::wstring(L"a\0\\.", 4));
    const std::wstring special = L"^$\\.*+?()[]{}|";
    // Units are tried one at a time, lone surrogate halves included, so the special set is checked
    // for what it leaves out as well as for what it holds.
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        const std::wstring one(1, static_cast<wchar_t>(unit));
        const bool escaped = special.find(one.front()) != std::wstring::npos;
        ASSERT_EQ(EscapePattern(one), escaped ? L"\\" + one : one) << std::hex << unit;
        ASSERT_EQ(EscapeReplacement(one), unit == L'$' ? L"$$" : one) << std::hex << unit;
    }
}

TEST(EscapeReplacementTest, DoublesEveryDollar) {
    // Doubling covers dollars that start no reference as well: the two in "$$" become four, which
    // expand back to two.
    EXPECT_EQ(EscapeReplacement(L"cost $5 $$ $&"), L"cost $$5 $$$$ $$&");
    EXPECT_EQ(EscapeReplacement(L"C:\\new"), L"C:\\new");
}

// The texts are std::wstring so that cases can hold NUL units, built with an explicit length.
struct ReplaceCase {
    const char* name;
    std::wstring find;
    std::wstring replace;
    std::int32_t options;
    std::wstring text;
    std::wstring expected;
};

TEST(ReplaceRuleTest, OptionCombinations) {
    // Matching works on UTF-16 units: a class holding a surrogate pair replaces each half on its
    // own, giving "__", and a dot takes one half, so "a", a pair and "b" do not fit a.b. An empty
    // find matches at each position, so "abc" has four places and becomes "-a-b-c-"; with
    // WholeWord just the four word edges of "ab cd" are left. Literals are split after a hex
    // escape when the next letter, such as "b", would be read as another hex digit.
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
        {"WholeWordRegexAlternationIsWholeWordsOnly", L"foo|bar", L"X", UseRegex | WholeWord, L"xfoo barx foo bar",
         L"xfoo barx X X"},
        {"WholeWordAlternativesDoNotMatchInsideWords", L"cat|dog", L"X", UseRegex | MatchCase | WholeWord,
         L"catalog hotdog cat dog", L"catalog hotdog X X"},
        {"WholeWordKeepsGroupNumbers", L"(\\w)=(\\w)", L"$2=$1", UseRegex | WholeWord | ExpandReplacement, L"a=b xa=b",
         L"b=a xa=b"},
        {"NoMatchLeavesText", L"zzz", L"y", 0, L"abc", L"abc"},
        {"BackslashesInReplacementStayLiteral", L"dir", L"C:\\new\\$&", ExpandReplacement, L"dir", L"C:\\new\\dir"},
        {"NulInFindAndReplacement", std::wstring(L"a\0", 2), std::wstring(L"\0", 1), 0, std::wstring(L"a\0b\0a\0", 6),
         std::wstring(L"\0b\0\0", 4)},
        {"NulInRegex", std::wstring(L"[\0]+", 4), L"_", UseRegex, std::wstring(L"x\0\0y", 4), L"x_y"},
        {"SurrogatePairAsLiteral", L"\xD83D\xDE00", L"<smile>", 0,
         L"a\xD83D\xDE00"
         L"b\xD83D",
         L"a<smile>b\xD83D"},
        {"SurrogatePairInRegexClassMatchesEachHalf", L"[\xD83D\xDE00]", L"_", UseRegex,
         L"a\xD83D\xDE00"
         L"b",
         L"a__b"},
        {"DotMatchesOneHalfOfAPair", L"a.b", L"_", UseRegex,
         L"a\xD83D\xDE00"
         L"b a\xDE00"
         L"b",
         L"a\xD83D\xDE00"
         L"b _"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UpdateRule rule = Rule(c.find, c.replace, c.options);
        // ApplyRule edits the text in place, so it works on a copy of the constant case.
        std::wstring text = c.text;
        EXPECT_TRUE(Replace(rule, text));
        EXPECT_EQ(text, c.expected);
    }
}

TEST(ReplaceRuleTest, UnclosedParenthesisFailsAndLeavesText) {
    // The same text without UseRegex would be an ordinary literal; the failure comes from reading
    // it as an expression.
    const UpdateRule rule = Rule(L"(abc", L"x", UseRegex);
    std::wstring text = L"(abc abc";
    EXPECT_FALSE(Replace(rule, text));
    EXPECT_EQ(text, L"(abc abc");
    // The same failure on the next file, from the kept compiled form.
    EXPECT_FALSE(Replace(rule, text));
    EXPECT_EQ(text, L"(abc abc");
}

// The group around a whole-word pattern would close what these leave open or open what they close.
TEST(ReplaceRuleTest, WholeWordPatternMalformedOnItsOwnFails) {
    // The first two become balanced once a parenthesis is put on either side, so they would
    // compile if the wrapped form alone were examined. They have to be refused as written, like
    // the last two, which stay unbalanced either way.
    for (const wchar_t* pattern : {L"a)|(b", L"a)(?:b", L"(a", L"a)"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(pattern)));
        const UpdateRule rule = Rule(pattern, L"x", UseRegex | WholeWord);
        std::wstring text = L"a b a)|(b";
        EXPECT_FALSE(Replace(rule, text));
        EXPECT_EQ(text, L"a b a)|(b");
    }
}

TEST(ReplaceRuleTest, CatastrophicBacktrackingFailsInsteadOfHanging) {
    // Both stars can take the same "a", so a run of them can be divided in exponentially many
    // ways, and the "-" after the run makes each of them fail.
    const UpdateRule rule = Rule(L"(a*)*b", L"x", UseRegex);
    // The "b" at the end keeps the text from being ruled out before the engine reads it.
    const std::wstring original = std::wstring(400, L'a') + L"-b";
    std::wstring text = original;
    EXPECT_FALSE(Replace(rule, text));
    // The failure arises while matching, after the pattern compiled, and still no partly edited
    // text may be left behind.
    EXPECT_EQ(text, original);
}

std::wstring Repeated(const std::wstring& piece, int count) {
    std::wstring text;
    for (int n = 0; n < count; ++n) text += piece;
    return text;
}

// Patterns that explode as expressions or as matches: the rule fails at once and the text stays.
TEST(ReplaceRuleTest, ExplodingPatternsFailAndLeaveTheText) {
    std::wstring alternatives;
    // The digits repeat from 0 to 9, so there are ten distinct alternatives, but the expression
    // still holds 100,000 of them.
    for (int n = 0; n < 100000; ++n) alternatives += (n == 0 ? L"k" : L"|k") + std::to_wstring(n % 10);
    // The first three are too large as expressions: deep nesting, a lookbehind with 100,000 paths,
    // and one with 2^40 paths from forty two-way choices. The last compiles, but its nested
    // repeats can split 1,000 units in too many ways before "-" rules out the "b".
    const struct {
        const char* name;
        std::wstring find;
        std::wstring text;
    } cases[] = {
        {"NestedGroups", Repeated(L"(", 10000) + L"a" + Repeated(L")", 10000), L"aaa"},
        {"LookbehindOfManyAlternatives", L"(?<=" + alternatives + L")=", L"k1=v"},
        {"LookbehindOfAlternationsInARow", L"(?<=" + Repeated(L"(?:a|b)", 40) + L")=", L"ab=v"},
        {"NestedQuantifiers", L"((a+)+)+b", std::wstring(1000, L'a') + L"-b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring text = c.text;
        EXPECT_FALSE(Replace(Rule(c.find, L"-", UseRegex), text));
        EXPECT_EQ(text, c.text);
    }
}

// Large expressions that are sound compile and match.
TEST(ReplaceRuleTest, LargeSoundPatternsApply) {
    std::wstring alternatives;
    // The numbers run downwards because the first alternative that matches wins. Upwards, "k9"
    // would come before "k99999" and take just the first two units of it, leaving "9999" in the
    // text.
    for (int n = 99999; n >= 0; --n) alternatives += L"k" + std::to_wstring(n) + (n == 0 ? L"" : L"|");
    // The texts of 1,000,001 units are one longer than a million, or 1,000 times 1,000, so exactly
    // one "a" has to be left over. 4294967296 is 2^32: a bound cut to 32 bits would become 0,
    // match the "b" alone and give "aa-" instead of "-".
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
        EXPECT_TRUE(Replace(Rule(c.find, L"-", UseRegex), text));
        EXPECT_EQ(text, c.expected);
    }
}

TEST(ReplaceRuleTest, DotStarOnTenMillionCharacterLineNeitherCrashesNorFails) {
    const UpdateRule rule = Rule(L".*", L"k", UseRegex);
    // The line is long enough that a matcher recursing once per character would exhaust the stack,
    // and one with a low limit on its work would give up.
    std::wstring text(10'000'000, L'x');
    text += L"\nend";
    // Stopping here on failure keeps the comparison below from printing ten million characters.
    ASSERT_TRUE(Replace(rule, text));
    // Each line is matched whole, then once more empty at its end, as ECMAScript iterates.
    EXPECT_EQ(text, L"kk\nkk");
}

TEST(ReplaceRuleTest, KeepsCompiledFormAndRebuildsWhenTheRuleChanges) {
    UpdateRule rule = Rule(L"a", L"b", 0);
    // This is a reference into the rule, so the edits below change the very rule that is applied
    // again.
    ReplaceRule& replace = std::get<ReplaceRule>(rule.Kind);
    std::wstring text = L"aa";
    ASSERT_TRUE(Replace(rule, text));
    ASSERT_NE(replace.Compiled, nullptr);
    // The pointer does not own the compiled form and is used just for comparing addresses: the
    // same address after the second apply means nothing was compiled again.
    const CompiledRule* first = replace.Compiled.get();
    text = L"aa";
    ASSERT_TRUE(Replace(rule, text));
    EXPECT_EQ(replace.Compiled.get(), first);

    // Pattern and options change together. The kept form of "a" would turn "aa" into "bb", and
    // "a+" read literally would find nothing; the expected "b" needs both changes to be noticed.
    replace.FindPattern = L"a+";
    rule.Options = UseRegex;
    text = L"aa";
    ASSERT_TRUE(Replace(rule, text));
    EXPECT_EQ(text, L"b");
}

// What the one apply reports, for each kind of rule: whether it applied, whether the text changed,
// and the matches replaced (a content rule replaces none).
TEST(ApplyRuleTest, ReportsWhetherItAppliedWhatChangedAndTheMatches) {
    // The result triple reads Applied, Changed, Matches.
    struct Case {
        const char* name;
        UpdateRule rule;
        bool fileExists;
        std::wstring text;
        std::wstring expected;
        RuleResult result;
    };
    // Changed follows the text, not the count: replacing "port" by itself reports one match and no
    // change, and so does appending nothing, with no match. A malformed pattern differs from one
    // that finds nothing in Applied alone. The existence flag has no effect on a replace rule but
    // decides whether a content rule acts.
    const Case cases[] = {
        {"ReplaceEveryMatch", Rule(L"80", L"81", 0), true, L"80 x80", L"81 x81", {true, true, 2}},
        {"ReplaceFirstOnly", Rule(L"80", L"81", FirstOnly), true, L"80 x80", L"81 x80", {true, true, 1}},
        {"ReplaceMatchByItself", Rule(L"port", L"port", MatchCase), true, L"port=80", L"port=80", {true, false, 1}},
        {"ReplaceNoMatch", Rule(L"zz", L"y", 0), true, L"port=80", L"port=80", {true, false, 0}},
        {"ReplaceMalformed", Rule(L"(a", L"y", UseRegex), true, L"(a", L"(a", {false, false, 0}},
        {"ReplaceIgnoresExistence", Rule(L"a", L"b", 0), false, L"a", L"b", {true, true, 1}},
        {"AppendToExisting",
         testing::MakeContentRule(L"NEW", AppendIfExists),
         true,
         L"old",
         L"oldNEW",
         {true, true, 0}},
        {"AppendNothing", testing::MakeContentRule(L"", AppendIfExists), true, L"old", L"old", {true, false, 0}},
        {"ReplaceWithTheSameText",
         testing::MakeContentRule(L"old", ReplaceIfExists),
         true,
         L"old",
         L"old",
         {true, false, 0}},
        {"CreateMissing", testing::MakeContentRule(L"NEW", CreateIfMissing), false, L"", L"NEW", {true, true, 0}},
        {"AppendLeavesMissing", testing::MakeContentRule(L"NEW", AppendIfExists), false, L"", L"", {true, false, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetFile file;
        std::wstring text = c.text;
        const RuleResult result = ApplyRule(c.rule, c.fileExists, file, text);
        EXPECT_EQ(result.Applied, c.result.Applied);
        EXPECT_EQ(result.Changed, c.result.Changed);
        EXPECT_EQ(result.Matches, c.result.Matches);
        EXPECT_EQ(text, c.expected);
    }
}

// Takes its file helpers from the host fixture, so that a test can put files on the disk and check
// afterwards that applying a rule left them alone.
class ContentRuleTest : public testing::HostTest {
protected:
    // The content is the same "NEW" throughout, so the expected texts tell apart kept ("old"),
    // appended ("oldNEW") and replaced ("NEW").
    static UpdateRule Content(std::int32_t options, TextEncoding encoding = TextEncoding::Ansi) {
        return testing::MakeContentRule(L"NEW", options, encoding);
    }
};

TEST_F(ContentRuleTest, EachCombinationOnExistingAndMissingFile) {
    struct Case {
        const char* name;
        std::int32_t options;
        std::wstring onExisting;  // text "old" of a file that exists
        std::wstring onMissing;   // text "" of a file that does not
    };
    // Append wins when it is combined with replace. Creating matters for a missing file alone: by
    // itself it leaves an existing text as it is, and without it a missing file stays empty.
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
        const UpdateRule rule = Content(c.options);

        TargetFile present(L"C:\\cfg\\present.ini", false);
        // This differs from the rule's Ansi, so a rule that overwrote the encoding of an existing
        // file would show up.
        present.Encoding = TextEncoding::Utf16Le;
        std::wstring text = L"old";
        EXPECT_TRUE(ApplyRule(rule, true, present, text).Applied);
        EXPECT_EQ(text, c.onExisting);
        EXPECT_EQ(present.Encoding, TextEncoding::Utf16Le);  // an existing file keeps the encoding it was read in

        TargetFile missing(L"C:\\cfg\\missing.ini", false);
        // The first apply left its result in text, and a missing file has to start out empty.
        text.clear();
        // A rule whose options do not cover a missing file still counts as applied; it simply has
        // nothing to do.
        EXPECT_TRUE(ApplyRule(rule, false, missing, text).Applied);
        EXPECT_EQ(text, c.onMissing);
        // The encoding is set when the rule creates the file, and otherwise keeps the NotSet it
        // began with.
        EXPECT_EQ(missing.Encoding, (c.options & CreateIfMissing) != 0 ? TextEncoding::Ansi : TextEncoding::NotSet);
    }
    // After all the combinations the disk is as it was: ApplyRule changes the text and the target
    // object, and writing them out is not its work.
    EXPECT_EQ(ReadBytes(L"C:\\cfg\\present.ini"), "old");
    EXPECT_FALSE(Exists(L"C:\\cfg\\missing.ini"));
}

TEST_F(ContentRuleTest, ExistenceAsGivenWinsOverTheDisk) {
    // Each half of the test passes a flag that contradicts the disk. Utf8Bom then shows which way
    // the rule went: it appears on the target that was treated as new and not on the one treated
    // as existing.
    const UpdateRule append = Content(CreateIfMissing | AppendIfExists, TextEncoding::Utf8Bom);
    TargetFile missing(L"C:\\cfg\\missing.ini", false);
    std::wstring text = L"old";
    EXPECT_TRUE(ApplyRule(append, true, missing, text).Applied);
    EXPECT_EQ(text, L"oldNEW");
    EXPECT_EQ(missing.Encoding, TextEncoding::NotSet);
    WriteBytes(L"C:\\cfg\\present.ini", "old");
    TargetFile present(L"C:\\cfg\\present.ini", false);
    text.clear();
    EXPECT_TRUE(ApplyRule(append, false, present, text).Applied);
    EXPECT_EQ(text, L"NEW");
    EXPECT_EQ(present.Encoding, TextEncoding::Utf8Bom);
}

TEST_F(ContentRuleTest, CreatedFileTakesTheRulesEncoding) {
    for (const TextEncoding encoding : {TextEncoding::Ansi, TextEncoding::Utf8Bom, TextEncoding::Utf16LeBom}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        // A new target for each pass keeps an encoding set by the pass before from satisfying the
        // check.
        TargetFile file(L"C:\\new.ini", false);
        std::wstring text;
        EXPECT_TRUE(ApplyRule(Content(CreateIfMissing, encoding), false, file, text).Applied);
        EXPECT_EQ(file.Encoding, encoding);
        EXPECT_EQ(text, L"NEW");
    }
}

}  // namespace
}  // namespace linemender
