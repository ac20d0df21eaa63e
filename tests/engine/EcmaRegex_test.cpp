#include "engine/EcmaRegex.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace linemender {
namespace {

// Every match of the compiled pattern marked in the text; nullopt when the pattern is refused.
std::optional<std::wstring> Marked(const std::wstring& pattern, const std::wstring& text, bool ignoreCase = false) {
    const std::optional<EcmaRegex> regex = CompileEcmaRegex(pattern, ignoreCase);
    if (!regex) return std::nullopt;
    return boost::regex_replace(text, *regex, std::wstring(L"<$&>"));
}

struct MeaningCase {
    const char* name;
    std::wstring pattern;
    bool ignoreCase;
    std::wstring text;
    std::wstring expected;
};

// The ECMAScript meanings that Boost's Perl syntax would read otherwise.
TEST(EcmaRegexTest, KeepsTheEcmaScriptMeaning) {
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
        {"ControlDigitInsideClass", L"[\\c1]", false, L"\x11" L"1", L"<\x11>1"},
        {"BackspaceInsideClass", L"[\\b]", false, L"\bb", L"<\b>b"},
        {"BackReferenceReadsAllDigits", L"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)\\12", false, L"abcdefghijkll",
         L"<abcdefghijkll>"},
        {"ReferenceToGroupThatTookNoPartIsEmpty", L"(a)|b\\1", false, L"b", L"<b>"},
        {"ReferenceInsideItsOwnGroupIsEmpty", L"(a\\1)", false, L"a", L"<a>"},
        {"RangeIgnoringCaseKeepsUnitsBetweenTheCases", L"[0-Z]", true, L"_z[5", L"_<z>[<5>"},
        {"RangeOfCapitalsIgnoringCase", L"[B-D]+", true, L"abcde", L"a<bcd>e"},
        {"NegatedRangeIgnoringCase", L"[^a-z]", true, L"aZ_", L"aZ<_>"},
        {"NamedGroupReference", L"(?<q>a)\\k<q>", false, L"aa", L"<aa>"},
        {"LookbehindStaysAccepted", L"(?<=a)b", false, L"abb", L"a<b>b"},
        {"NulInPatternAndClass", std::wstring(L"a\0[\\0]", 6), false, std::wstring(L"a\0\0", 3),
         std::wstring(L"<a\0\0>", 5)},
        {"CaretAndDollarOnlyAtTextEnds", L"^a|a$", false, L"a\na\na", L"<a>\na\n<a>"},
    };
    for (const MeaningCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Marked(c.pattern, c.text, c.ignoreCase), c.expected);
    }
}

TEST(EcmaRegexTest, RefusesMalformedPatterns) {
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
        {"NothingToRepeat", L"*a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(CompileEcmaRegex(c.pattern, false).has_value());
    }
}

TEST(EcmaRegexTest, IgnoreCaseFoldsOnlyAscii) {
    EXPECT_EQ(Marked(L"abc\xE9", L"ABC\xE9 ABC\xC9", true), L"<ABC\xE9> ABC\xC9");
    EXPECT_EQ(Marked(L"abc", L"ABC", false), L"ABC");
}

TEST(EcmaRegexTest, SyntaxCharactersAreTheFourteen) {
    const std::wstring special = L"^$\\.*+?()[]{}|";
    for (wchar_t c = 0; c < 0x80; ++c) {
        EXPECT_EQ(IsSyntaxCharacter(c), special.find(c) != std::wstring::npos) << static_cast<int>(c);
    }
}

}  // namespace
}  // namespace linemender
