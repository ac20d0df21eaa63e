/*
 * Checks that CompileEcmaRegex gives a pattern its ECMAScript meaning on top of Boost's engine,
 * refuses malformed patterns, and copes with huge ones. Marked compiles a pattern and puts angle
 * brackets around each match, so one string comparison shows where matches begin and end, empty
 * ones included. The refusal tests look only at whether a compiled form came back. The size tests
 * compile on a thread with a small stack, since deep recursion might go unnoticed on a larger one.
 * Repeated and Alternatives build the long patterns.
 */
#include "text/EcmaRegex.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <optional>
#include <string>

namespace linemender {
namespace {

// Every match of the compiled pattern marked in the text; nullopt when the pattern is refused.
std::optional<std::wstring> Marked(const std::wstring& pattern, const std::wstring& text, bool ignoreCase = false) {
    const std::optional<EcmaRegex> regex = CompileEcmaRegex(pattern, ignoreCase);
    if (!regex) return std::nullopt;
    // Boost expands $& to the whole match, so an empty match shows as "<>" and a text without a
    // match comes back unchanged.
    return boost::regex_replace(text, *regex, std::wstring(L"<$&>"));
}

std::wstring Repeated(const std::wstring& piece, int count) {
    std::wstring text;
    for (int n = 0; n < count; ++n) text += piece;
    return text;
}

// count alternatives w0|w1|...|w9|w0|..., all of one length.
std::wstring Alternatives(int count) {
    std::wstring text;
    // The digit wraps at ten, so each alternative is two units long however large count is; a
    // count of 3 gives "w0|w1|w2".
    for (int n = 0; n < count; ++n) {
        if (n != 0) text += L'|';
        text += L"w" + std::to_wstring(n % 10);
    }
    return text;
}

// The strings are std::wstring rather than pointers so that a case can hold a NUL, given with an
// explicit length.
struct MeaningCase {
    const char* name;
    std::wstring pattern;
    bool ignoreCase;
    std::wstring text;
    std::wstring expected;
};

// The ECMAScript meanings that Boost's Perl syntax would read otherwise.
TEST(EcmaRegexTest, KeepsTheEcmaScriptMeaning) {
    // Some literals are split because a hex escape takes in every hex digit after it: "\x11"
    // followed directly by "1" would be read as one larger number. The control escape of "1"
    // (0x31) keeps the low five bits, hence 0x11. Ignoring case, [0-Z] spans 0x30 to 0x5A, so "z"
    // matches through "Z", while "[" (0x5B) and "_" (0x5F) stay outside. For a{0,2}?(?=x) on
    // "aaax", the start at 0 fails because two units do not reach the "x"; the start at 1 takes
    // "aa", and an empty match follows before "x".
    const MeaningCase cases[] = {
        {"UnicodeEscape", L"\\u0041\\u00E9", false, L"A\xE9", L"<A\xE9>"},
        {"ShortUnicodeEscapeIsLetterU", L"\\u12", false, L"u12", L"<u12>"},
        {"ShortHexEscapeIsLetterX", L"\\xg\\x4", false, L"xgx4", L"<xgx4>"},
        {"NegatedEmptyClassMatchesEveryUnit", L"[^]", false, L"a\n", L"<a><\n>"},
        {"EmptyClassMatchesNothing", L"a[]", false, L"a a]", L"a a]"},
        {"EmptyClassRepeatedMatchesEmpty", L"[]*", false, L"ab", L"<>a<>b<>"},
        {"BracketRightAfterOpenEndsTheClass", L"[]a]|a", false, L"a]", L"<a>]"},
        {"OpenBracketInsideClassIsPlain", L"[[]", false, L"a[", L"a<[>"},
        {"PerlAnchorsAndClassesAreLetters", L"\\A\\Z\\z\\G\\K\\Q\\E\\e\\a\\h\\H\\R\\N\\X\\C\\l\\L\\U\\i", false,
         L"AZzGKQEeahHRNXClLUi", L"<AZzGKQEeahHRNXClLUi>"},
        {"PerlWordAndBufferEscapesArePunctuation", L"\\<\\>\\`\\'", false, L"<>`'", L"<<>`'>"},
        {"GroupEscapesWithoutNamedGroupsAreLetters", L"\\k\\g\\p", false, L"kgp", L"<kgp>"},
        {"PropertyEscapeIsLetterThenBraces", L"\\p{L}", false, L"p{L}", L"<p{L}>"},
        {"DotMatchesFormFeedAndNextLine", L".", false, L"\f\x85", L"<\f><\x85>"},
        {"DotStopsAtLineTerminators", L".", false, L"\n\r\x2028\x2029", L"\n\r\x2028\x2029"},
        {"ControlLetter", L"\\cJ\\cj", false, L"\n\n", L"<\n\n>"},
        {"BackslashCBeforeNonLetterIsLiteral", L"\\c1", false, L"\\c1", L"<\\c1>"},
        {"ControlDigitInsideClass", L"[\\c1]", false,
         L"\x11"
         L"1",
         L"<\x11>1"},
        {"BackspaceInsideClass", L"[\\b]", false, L"\bb", L"<\b>b"},
        {"BackReferenceReadsAllDigits", L"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)\\12", false, L"abcdefghijkll",
         L"<abcdefghijkll>"},
        {"ReferenceToGroupThatTookNoPartIsEmpty", L"(a)|b\\1", false, L"b", L"<b>"},
        {"ReferenceInsideItsOwnGroupIsEmpty", L"(a\\1)", false, L"a", L"<a>"},
        {"ReferenceInsideItsOwnGroupAfterAnEarlierTryIsEmpty", L"(a|ab\\1)c", false, L"abc", L"<abc>"},
        {"NamedReferenceInsideItsOwnGroupIsEmpty", L"(?<q>a|ab\\k<q>)c", false, L"abc", L"<abc>"},
        {"RangeIgnoringCaseKeepsUnitsBetweenTheCases", L"[0-Z]", true, L"_z[5", L"_<z>[<5>"},
        {"RangeOfCapitalsIgnoringCase", L"[B-D]+", true, L"abcde", L"a<bcd>e"},
        {"NegatedRangeIgnoringCase", L"[^a-z]", true, L"aZ_", L"aZ<_>"},
        {"NamedGroupReference", L"(?<q>a)\\k<q>", false, L"aa", L"<aa>"},
        {"NamedReferenceToGroupThatTookNoPartIsEmpty", L"(?<q>a)|b\\k<q>", false, L"b", L"<b>"},
        {"ForwardNamedReferenceIsEmpty", L"\\k<q>(?<q>a)", false, L"a", L"<a>"},
        {"NamedGroupsCountAmongNumberedOnes", L"(?<q>a)(b)\\2\\k<q>", false, L"abba", L"<abba>"},
        {"GroupEscapeKWithoutNamedGroupsIsLetter", L"\\k<q>", false, L"k<q>", L"<k<q>>"},
        {"LookbehindStaysAccepted", L"(?<=a)b", false, L"abb", L"a<b>b"},
        {"EmptyLookaheadAlwaysHolds", L"(?=)a|(?=)$", false, L"ab", L"<a>b<>"},
        {"NegatedSetsInAClassAreAUnion", L"[^\\W\\D]", false, L"a0_-", L"a<0>_-"},
        {"NegatedSetsInAClassAreAUnionIgnoringCase", L"[\\D\\W]", true, L"a0_-", L"<a>0<_><->"},
        {"NegatedSpaceAndDigitAreEveryUnit", L"[^\\S\\D]", false, L"a 0", L"a 0"},
        {"NegatedSetBesidePositiveOnes", L"[\\Wa\\d]", false, L"ab0-", L"<a>b<0><->"},
        {"LazyBoundedRepeatOfOneUnitMissesNoStart", L"a{0,2}?(?=x)", false, L"aaax", L"a<aa><>x"},
        {"LazyBoundedRepeatOfAClassMissesNoStart", L"[ab]{1,3}?(?=x)", false, L"ababx", L"a<bab>x"},
        {"NulInPatternAndClass", std::wstring(L"a\0[\\0]", 6), false, std::wstring(L"a\0\0", 3),
         std::wstring(L"<a\0\0>", 5)},
        {"CaretAndDollarOnlyAtTextEnds", L"^a|a$", false, L"a\na\na", L"<a>\na\n<a>"},
    };
    for (const MeaningCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional equals no string, so a refused pattern fails here even where the
        // expected text has no marks.
        EXPECT_EQ(Marked(c.pattern, c.text, c.ignoreCase), c.expected);
    }
}

TEST(EcmaRegexTest, RefusesMalformedPatterns) {
    // These patterns would break in different stages, such as group balance, class ranges,
    // escapes, references and names, but the caller sees the same empty result for each.
    const struct {
        const char* name;
        std::wstring pattern;
    } cases[] = {
        {"UnclosedGroup", L"(a"},
        {"UnopenedGroup", L"a)"},
        {"UnclosedClass", L"[abc"},
        {"UnclosedClassAfterPosixName", L"[[:alpha:]"},
        {"ReversedRange", L"[z-a]"},
        {"RangeFromClassEscape", L"[\\d-z]"},
        {"TrailingBackslash", L"a\\"},
        {"ReferenceToMissingGroup", L"(a)\\2"},
        {"TwoDigitReferencePastLastGroup", L"(a)\\12"},
        {"OctalEscape", L"\\01"},
        {"DigitEscapeInsideClass", L"[\\1]"},
        {"UnknownPosixClass", L"[[:foo:]]"},
        {"CapitalClassLetterAsName", L"[[:W:]]"},
        {"UnclosedPosixClass", L"[[:alpha]"},
        {"UnknownCollatingName", L"[[.nosuch.]]"},
        {"ReversedRepeat", L"x{2,1}"},
        {"RepeatedGroupName", L"(?<q>a)(?<q>b)"},
        {"GroupNameStartingWithDigit", L"(?<1q>a)"},
        {"GroupNameWithSpace", L"(?<a b>a)"},
        {"ReferenceToUnknownName", L"(?<q>a)\\k<r>"},
        {"GroupEscapeKWithoutNameAmongNamedGroups", L"(?<q>a)\\k"},
        {"NothingToRepeat", L"*a"},
        // Each "[." opens a collating element that never closes: refused without looking for
        // its end from every one of them.
        {"ManyUnclosedCollatingElements", L"[" + Repeated(L"[.", 100000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(CompileEcmaRegex(c.pattern, false).has_value());
    }
}

// Whether the pattern compiles, asked on a thread with the 1 MB stack of a Windows thread: a
// compile that recursed once per group or alternative would overflow it and end the test.
bool CompilesOnWindowsSizedStack(const std::wstring& pattern) {
    // Carries the question in and the answer out through the single pointer a thread function
    // receives. The pattern is borrowed, and the job lives on the caller's stack, so the caller
    // has to join before it returns.
    struct Job {
        const std::wstring* pattern;
        bool compiled;
    } job{&pattern, false};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 1u << 20 is 1,048,576 bytes. The size must be set before the thread is created, because a
    // running thread's stack does not follow the attributes.
    pthread_attr_setstacksize(&attributes, 1u << 20);
    pthread_t thread;
    // The lambda captures nothing, which lets it convert to the plain function pointer that
    // pthread_create takes; what it needs arrives through argument.
    const int created = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            Job& work = *static_cast<Job*>(argument);
            work.compiled = CompileEcmaRegex(*work.pattern, true).has_value();
            return nullptr;
        },
        &job);
    // The attributes are read while the thread is created, so they can be destroyed while it still
    // runs.
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(created, 0);
    // Joining makes the thread's write to compiled visible before it is read below. When creation
    // failed, the thread handle holds nothing to join, and the result stays false.
    if (created == 0) pthread_join(thread, nullptr);
    return job.compiled;
}

TEST(EcmaRegexTest, PathologicalPatternsNeitherOverflowTheStackNorHang) {
    // The counts sit on both sides of the limits. 399 nested groups compile, 10,000 do not, and
    // 100,000 alternatives in a row are accepted outside a lookbehind. Inside one, the number of
    // paths decides, not the length: forty copies of (?:a|b) make 2^40 paths, over a million
    // million, from a short pattern, while (?:(?:a|b)|(?:c|d))(?:e|f) makes 4 times 2, or 8.
    const struct {
        const char* name;
        std::wstring pattern;
        bool compiles;
    } cases[] = {
        // Boost parses a group by recursing and stops at 400 levels.
        {"NestedGroups399", Repeated(L"(", 399) + L"a" + Repeated(L")", 399), true},
        {"NestedGroups10000", Repeated(L"(", 10000) + L"a" + Repeated(L")", 10000), false},
        {"NestedLookaheads10000", Repeated(L"(?=", 10000) + L"a" + Repeated(L")", 10000), false},
        {"NestedRepeats200", Repeated(L"(", 200) + L"a" + Repeated(L")*", 200), true},
        {"FlatAlternatives100000", Alternatives(100000), true},
        {"LookaheadOfAlternatives100000", L"(?=" + Alternatives(100000) + L")", true},
        // Boost measures a lookbehind by recursing into every path through its alternatives.
        {"LookbehindOfAlternatives1000", L"(?<=" + Alternatives(1000) + L")x", true},
        {"LookbehindOfAlternatives100000", L"(?<=" + Alternatives(100000) + L")x", false},
        {"NegativeLookbehindOfAlternatives100000", L"(?<!" + Alternatives(100000) + L")x", false},
        {"LookbehindOfAlternationsInARow", L"(?<=" + Repeated(L"(?:a|b)", 40) + L")x", false},
        {"LookbehindOfNestedAlternations", L"(?<=(?:(?:a|b)|(?:c|d))(?:e|f))x", true},
        {"LookaheadInsideLookbehindCountsOnce", L"(?<=a(?=" + Alternatives(5000) + L"))x", true},
        // Boost ends a comment at its first ")"; its content must not hide the lookbehind's end.
        {"LookbehindAfterCommentWithParenthesis", L"(?<=(?#()" + Alternatives(100000) + L")x", false},
        {"CommentKeptAsBoostReadsIt", L"a(?#(b|c)d", true},
        {"UnclosedComment", L"a(?#b", false},
        // Boost's layout mode would read "#" as a comment to the end of the line.
        {"LayoutMode", L"(?x)(?<=#)\n" + Alternatives(100000) + L")x", false},
        {"LayoutModeInGroup", L"(?ix:a b)", false},
        {"LayoutModeSwitchedOff", L"(?i-x:a)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing with the expected flag catches both mistakes: accepting a pattern that is too
        // deep and refusing a large one that is sound.
        EXPECT_EQ(CompilesOnWindowsSizedStack(c.pattern), c.compiles);
    }
}

TEST(EcmaRegexTest, LookbehindWithinTheLimitMatches) {
    // The first "x" follows "a", which is no alternative, so it stays unmarked; the last follows
    // "w3" and matches.
    EXPECT_EQ(Marked(L"(?<=" + Alternatives(1000) + L")x", L"axw3x"), L"axw3<x>");
    EXPECT_EQ(Marked(L"(?<=a|b)c", L"acbcc"), L"a<c>b<c>c");
    // The comment ends at its first closing parenthesis, so what is left of the pattern is "ad",
    // and "abd" is not a match.
    EXPECT_EQ(Marked(L"a(?#(b|c)d", L"ad abd"), L"<ad> abd");
}

TEST(EcmaRegexTest, IgnoreCaseFoldsOnlyAscii) {
    // 0xC9 is the capital of 0xE9. The second word differs from the pattern beyond ASCII in that
    // unit alone, so it must stay unmatched even though case is ignored.
    EXPECT_EQ(Marked(L"abc\xE9", L"ABC\xE9 ABC\xC9", true), L"<ABC\xE9> ABC\xC9");
    EXPECT_EQ(Marked(L"abc", L"ABC", false), L"ABC");
}

TEST(EcmaRegexTest, SyntaxCharactersAreTheFourteen) {
    const std::wstring special = L"^$\\.*+?()[]{}|";
    // The loop starts at NUL, which is not in special: a string built from a literal leaves out
    // the terminator.
    for (wchar_t c = 0; c < 0x80; ++c) {
        EXPECT_EQ(IsSyntaxCharacter(c), special.find(c) != std::wstring::npos) << static_cast<int>(c);
    }
}

}  // namespace
}  // namespace linemender
