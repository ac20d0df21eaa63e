// The engine against std::wregex and std::regex_replace, whose ECMAScript meaning it keeps, on texts
// short enough for std::wregex's recursion. Where std::wregex departs from ECMAScript, ECMAScript
// holds; those cases are asserted on their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <variant>

#include "support/MakeRules.h"
#include "text/CompiledRule.h"
#include "text/EcmaRegex.h"
#include "text/FindReplace.h"

namespace linemender {
namespace {

using namespace RuleOption;

struct Case {
    const char* name;
    std::wstring pattern;
    std::int32_t options;  // UseRegex and ExpandReplacement are added for regular-expression cases
    std::wstring text;
    std::wstring format;
};

UpdateRule Rule(const std::wstring& find, const std::wstring& format, std::int32_t options) {
    return testing::MakeReplaceRule(find, format, options);
}

std::shared_ptr<const CompiledRule> Compile(const UpdateRule& rule, SearchRoute route = SearchRoute::Fastest) {
    return CompileRule(std::get<ReplaceRule>(rule.Kind), rule.Options, route);
}

// What the rule means to the standard library: the pattern as the rule builds it, its syntax and
// its match flags.
std::optional<std::wstring> ThroughStandardLibrary(const UpdateRule& rule, const std::wstring& text) {
    const ReplaceRule& replace = std::get<ReplaceRule>(rule.Kind);
    std::wstring pattern = (rule.Options & UseRegex) != 0 ? replace.FindPattern : EscapePattern(replace.FindPattern);
    if ((rule.Options & WholeWord) != 0) pattern = L"\\b(?:" + pattern + L")\\b";
    const std::wstring format =
        (rule.Options & ExpandReplacement) != 0 ? replace.ReplacePattern : EscapeReplacement(replace.ReplacePattern);
    std::regex_constants::syntax_option_type syntax = std::regex_constants::ECMAScript;
    if ((rule.Options & MatchCase) == 0) syntax |= std::regex_constants::icase;
    const auto flags = (rule.Options & FirstOnly) != 0 ? std::regex_constants::format_first_only
                                                       : std::regex_constants::format_default;
    try {
        const std::wregex regex(pattern, syntax);
        return std::regex_replace(text, regex, format, flags);
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
}

std::optional<std::wstring> ThroughEngine(const UpdateRule& rule, const std::wstring& text,
                                          SearchRoute route = SearchRoute::Fastest) {
    std::wstring result = text;
    if (!Compile(rule, route)->Apply(result).Applied) return std::nullopt;
    return result;
}

const std::wstring LineEnds = L"a\nb\rc\fd\x85"
                              L"e\x2028"
                              L"f\x2029g\vh";
const std::wstring TwelveGroups = L"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)";

const Case RegexCases[] = {
    // Anchors
    {"CaretOnlyAtTextStart", L"^a", 0, L"aa\na", L"<$&>"},
    {"DollarOnlyAtTextEnd", L"a$", 0, L"a\na", L"<$&>"},
    {"DollarNotBeforeFinalNewline", L"a$", 0, L"a\n", L"<$&>"},
    {"CaretDollarOnEmptyText", L"^$", 0, L"", L"empty"},
    {"CaretAloneOnce", L"^", 0, L"x\ny", L">"},
    {"DollarAloneOnce", L"$", 0, L"x\ny\n", L"<"},
    // Dot and line ends
    {"DotStopsAtTheFourLineTerminators", L".", MatchCase, LineEnds, L"<$&>"},
    {"DotStarPerLine", L".*", 0, L"ab\ncd\r\nef", L"[$&]"},
    {"DotMatchesNextLineAndFormFeed", L"a.b.c", 0,
     L"a\x85"
     L"b\fc",
     L"<$&>"},
    {"AnyUnitClass", L"[^]", 0, L"a\n\x2028", L"<$&>"},
    {"EmptyClassMatchesNothing", L"x[]", 0, L"x x]", L"<$&>"},
    {"BracketRightAfterOpenEndsEmptyClass", L"[]a]", 0, L"a] ]", L"<$&>"},
    // Classes
    {"Range", L"[a-c]+", MatchCase, L"xabcay", L"<$&>"},
    {"NegatedRange", L"[^a-c]+", MatchCase, L"xabcay", L"<$&>"},
    {"DigitRepeatTwoToThree", L"\\d{2,3}", 0, L"1 12 123 1234", L"<$&>"},
    {"WordClassIsAscii", L"\\w+", 0, L"caf\xE9 na\xEFve_1", L"<$&>"},
    {"NotWordClass", L"\\W", 0, L"a-b_c\xE9", L"<$&>"},
    {"DigitClassIsAscii", L"\\d", 0, L"1\x660\xFF11", L"<$&>"},
    {"EscapesInClass", L"[\\d.\\-\\]]+", 0, L"a1.-]b", L"<$&>"},
    {"BackspaceInClass", L"[\\b]", 0, L"a\bb", L"<$&>"},
    {"OpenBracketInClassIsPlain", L"[[x]", 0, L"a[x", L"<$&>"},
    {"PosixClasses", L"[[:alpha:][:digit:]]+", 0, L"ab12-cd", L"<$&>"},
    {"PosixPunctAndSpace", L"[[:punct:][:space:]]+", 0, L"a ,.;b", L"<$&>"},
    {"UpperClassIgnoringCase", L"[[:upper:]]+", 0, L"abCD1", L"<$&>"},
    {"UpperClassMatchingCase", L"[[:upper:]]+", MatchCase, L"abCD1", L"<$&>"},
    {"CollatingElementByName", L"[[.hyphen.][.a.]]", 0, L"x-a", L"<$&>"},
    {"EquivalenceClass", L"[[=a=]]", MatchCase, L"aAb", L"<$&>"},
    {"RangeAcrossLettersIgnoringCase", L"[0-Z]+", 0, L"_09AZaz[", L"<$&>"},
    {"RangeFromUpperToLowerIgnoringCase", L"[A-z]+", 0, L"_^AZaz{", L"<$&>"},
    {"RangeOfPunctuationIgnoringCase", L"[!-/]+", 0, L"a!/b", L"<$&>"},
    {"HexAndUnicodeEscapes", L"\\x41\\u0042\\u00e9", MatchCase, L"AB\xE9", L"<$&>"},
    {"ControlEscapes", L"\\t\\n\\v\\f\\r", 0, L"\t\n\v\f\r", L"<$&>"},
    {"NulEscape", L"a\\0b", 0, std::wstring(L"a\0b", 3), L"<$&>"},
    {"IdentityEscapesOfPerlLetters", L"\\A\\Z\\z\\G\\K\\Q\\E\\e\\a\\h\\R\\N\\X\\C\\l\\i", MatchCase,
     L"AZzGKQEeahRNXCli", L"<$&>"},
    {"IdentityEscapesOfPunctuation", L"\\<\\>\\`\\'\\/\\-\\,\\=\\!", 0, L"<>`'/-,=!", L"<$&>"},
    {"IdentityEscapesOfSyntax", L"\\^\\$\\\\\\.\\*\\+\\?\\(\\)\\[\\]\\{\\}\\|", 0, L"^$\\.*+?()[]{}|", L"<$&>"},
    {"LoneClosingBracketAndBrace", L"]}", 0, L"a]}", L"<$&>"},
    // Quantifiers
    {"GreedyStarWithEmptyMatches", L"a*", 0, L"baac", L"-"},
    {"LazyPlus", L"<.+?>", 0, L"<a><b>", L"[$&]"},
    {"GreedyPlus", L"<.+>", 0, L"<a><b>", L"[$&]"},
    {"ExactRepeat", L"x{2}", 0, L"xxxxx", L"<$&>"},
    {"OpenRepeat", L"x{2,}", 0, L"x xx xxx", L"<$&>"},
    {"LazyBoundedRepeat", L"x{1,2}?", 0, L"xxx", L"<$&>"},
    {"LazyOptional", L"ab??", 0, L"abab", L"<$&>"},
    {"RepeatedGroup", L"(ab)+", 0, L"ababx", L"<$1>"},
    // Alternation, with and without WholeWord
    {"AlternationLeftmostFirst", L"a|ab", 0, L"ab", L"<$&>"},
    {"AlternationGroups", L"(a|ab)(c|bcd)(d*)", 0, L"abcd", L"<$1,$2,$3>"},
    {"AlternationWholeWordAppliesToEveryAlternative", L"foo|bar", WholeWord, L"xfoo barx foo bar", L"<$&>"},
    {"AlternationWholeWordInsideWords", L"cat|dog", WholeWord | MatchCase, L"catalog hotdog cat dog", L"X"},
    {"GroupedAlternationWholeWord", L"(?:foo|bar)", WholeWord, L"xfoo barx foo bar", L"<$&>"},
    {"WholeWordKeepsGroupNumbers", L"(a)|(b)", WholeWord, L"a b ab", L"[$1|$2]"},
    {"EmptyAlternative", L"a|", 0, L"ab", L"-"},
    {"NotWordBoundary", L"\\B", 0, L"ab c", L"-"},
    {"SpaceClassAscii", L"\\s+", 0, L"a \t\v\f\r\nb", L"_"},
    {"NotSpaceClassAscii", L"\\S+", 0, L"ab \tc", L"<$&>"},
    // Back references
    {"BackReference", L"(\\w)\\1", 0, L"aabbcd", L"<$&>"},
    {"BackReferenceIgnoringCase", L"(a)\\1", 0, L"aA", L"<$&>"},
    {"BackReferenceMatchingCase", L"(a)\\1", MatchCase, L"aA aa", L"<$&>"},
    {"BackReferenceTwelve", TwelveGroups + L"\\12", 0, L"abcdefghijkll", L"<$&>"},
    {"BackReferenceToGroupOfLastIteration", L"(?:(a)|(b))+\\2", 0, L"abb", L"<$&>"},
    // Lookahead
    {"PositiveLookahead", L"\\w+(?=,)", 0, L"ab,cd", L"<$&>"},
    {"NegativeLookahead", L"a(?!b)", 0, L"ab ac", L"<$&>"},
    {"LookaheadCaptureThenBackReference", L"(?=(a+))a*b\\1", 0, L"baaabac", L"<$&|$1>"},
    {"EmptyLookaheadInsertsBefore", L"(?=a)", 0, L"bab", L"^"},
    // Case folding
    {"AsciiFoldsIgnoringCase", L"abc", 0, L"ABC abc AbC", L"<$&>"},
    {"AsciiDoesNotFoldMatchingCase", L"abc", MatchCase, L"ABC abc AbC", L"<$&>"},
    {"Latin1LettersDoNotFold", L"\xE9t\xE9", 0, L"\xC9T\xC9 \xE9T\xE9", L"<$&>"},
    {"Latin1CapitalDoesNotFold", L"\xC9", 0, L"\xE9\xC9", L"<$&>"},
    {"Latin1RangeDoesNotFold", L"[\xC0-\xDE]", 0, L"\xE0\xC0", L"<$&>"},
    {"YDiaeresisAndMicro", L"[\xFF\xB5]", 0, L"\xFF\x178\xB5\x39C", L"<$&>"},
    {"KelvinSignIsNotK", L"k", 0, L"\x212Ak", L"<$&>"},
    // Formats
    {"FormatMatch", L"b", 0, L"abc", L"[$&]"},
    {"FormatSuffix", L"a", 0, L"xaya", L"[$']"},
    {"FormatEmptyMatches", L"x*", 0, L"ab", L"[$&$']"},
    {"FormatDollarDollar", L"a", 0, L"xa", L"$$"},
    {"FormatGroups", L"(\\w+)@(\\w+)", 0, L"joe@host", L"$2 at $1"},
    {"FormatTwoDigitGroups", TwelveGroups, 0, L"abcdefghijkl", L"$12$11$10$9$1"},
    {"FormatLeadingZero", L"(a)", 0, L"xa", L"[$01]"},
    {"FormatGroupFollowedByLetter", L"(a)", 0, L"xa", L"[$1x]"},
    {"FormatUnmatchedGroupIsEmpty", L"(a)|(b)", 0, L"ab", L"[$1|$2]"},
    {"FormatDollarBeforeNonDigit", L"a", 0, L"xa", L"$x$-$ $"},
    {"FormatBackslashesLiteral", L"a", 0, L"xa", L"C:\\new\\tab\\\\$&\\1\\n"},
    {"FirstOnlyReplacesOnce", L"a", FirstOnly, L"aaa", L"b"},
    {"FirstOnlyWithGroups", L"(\\d)", FirstOnly, L"a1b2", L"<$1$'>"},
    {"FirstOnlyEmptyPattern", L"", FirstOnly, L"ab", L"-"},
    {"EmptyPattern", L"", 0, L"abc", L"-"},
    {"EmptyGroup", L"(?:)", 0, L"ab", L"-"},
};

TEST(RegexDifferentialTest, RegularExpressionsAsTheStandardLibraryReadsThem) {
    for (const Case& c : RegexCases) {
        SCOPED_TRACE(c.name);
        const UpdateRule rule = Rule(c.pattern, c.format, c.options | UseRegex | ExpandReplacement);
        const std::optional<std::wstring> expected = ThroughStandardLibrary(rule, c.text);
        ASSERT_TRUE(expected.has_value()) << "std::wregex refused the pattern";
        EXPECT_EQ(ThroughEngine(rule, c.text), expected);
    }
}

struct EcmaCase {
    const char* name;
    std::wstring pattern;
    std::wstring text;
    std::wstring format;
    std::wstring expected;
};

// std::wregex departs from ECMAScript here: it reads \cX wrongly and drops \c before a non-letter,
// fails references to groups that took no part, expands $0, $00 and references past the last
// group to the match or to nothing, and $` to the text since the previous match only. Inside a lookahead it reads ^, \b and \B as if the text began
// where the lookahead does, and in the second look at the place of an empty match a lookahead may
// not match empty. Its \s knows ASCII only. After an empty match, std::regex_iterator looks for a
// non-empty match at the same place, and its first such look reads the text as if it began there;
// ECMAScript's global replace goes on one unit further instead. (tests/text/
// JavaScriptDifferential_test.cpp holds the engine to JavaScript itself.)
TEST(RegexDifferentialTest, EcmaScriptHoldsWhereTheStandardLibraryDeparts) {
    const EcmaCase cases[] = {
        {"ControlLetterUpper", L"a\\cJb", L"a\nb", L"-", L"-"},
        {"ControlLetterLower", L"\\ca", L"\x01", L"-", L"-"},
        {"BackslashCBeforeDigitIsLiteral", L"\\c1", L"\\c1", L"<$&>", L"<\\c1>"},
        {"ReferenceToUnmatchedGroupIsEmpty", L"(a)|b\\1", L"b", L"<$&>", L"<b>"},
        {"ForwardReferenceIsEmpty", L"\\1(a)", L"a", L"<$&>", L"<a>"},
        {"ReferenceToGroupNoIterationSetIsEmpty", L"(?:(a)|(b))+\\2", L"aab", L"<$&>", L"<aa>b"},
        {"DollarZeroIsLiteral", L"a", L"xa", L"[$0]", L"x[$0]"},
        {"DollarZeroZeroIsLiteral", L"(a)", L"xa", L"[$00]", L"x[$00]"},
        {"TwoDigitsPastLastGroupReadAsOne", L"(a)", L"xa", L"[$10]", L"x[a0]"},
        {"GroupPastLastIsLiteral", L"(a)", L"xa", L"[$2]", L"x[$2]"},
        {"NoGroupsLeavesDollarDigitsLiteral", L"a", L"xa", L"[$01]", L"x[$01]"},
        {"CaretInsideLookaheadIsTheTextStart", L"a(?=^)", L"ab", L"<$&>", L"ab"},
        {"WordBoundaryInsideLookaheadSeesTheUnitBefore", L"a(?=\\b)", L"ab", L"<$&>", L"ab"},
        {"NotWordBoundaryInsideLookaheadSeesTheUnitBefore", L"a(?!\\B)", L"ab a", L"<$&>", L"ab <a>"},
        {"LookaheadOfNothingNeverMatches", L"x*|z(?!)", L"1z", L"<$&>", L"<>1<>z<>"},
        {"SpaceClassBeyondAscii", L"\\s+",
         L"a \t\v\f\r\nb\xA0"
         L"c\x2028",
         L"_", L"a_b_c_"},
        {"NotSpaceClassBeyondAscii", L"\\S+",
         L"ab \xA0"
         L"c",
         L"<$&>", L"<ab> \xA0<c>"},
        {"NoNonEmptyMatchWhereAnEmptyOneWas", L"a*?", L"aa", L"<$&>", L"<>a<>a<>"},
        {"NotWordBoundaryAfterAnEmptyMatch", L"\\Ba?\?", L"-aa-aa", L"<$&>", L"<>-a<>a-a<>a"},
        {"WordBoundaryAfterAnEmptyMatch", L"(?=_)|\\b_", L"a_", L"<$&>", L"a<>_"},
        {"CaretAfterTheFirstEmptyMatch", L"(?=b)|^b", L"xb", L"<$&>", L"x<>b"},
        {"CaretAfterALaterEmptyMatch", L"(?=b)|^b", L"b xb", L"<$&>", L"<>b x<>b"},
        {"FormatPrefixIsAllTheTextBefore", L"a", L"xaya", L"[$`]", L"x[x]y[xay]"},
        {"FormatPrefixOfEmptyMatches", L"x*", L"ab", L"[$&$`]", L"[]a[a]b[ab]"},
    };
    for (const EcmaCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UpdateRule rule = Rule(c.pattern, c.format, UseRegex | ExpandReplacement);
        EXPECT_EQ(ThroughEngine(rule, c.text), c.expected);
        EXPECT_NE(ThroughStandardLibrary(rule, c.text), c.expected) << "no longer a departure";
    }
}

// Literal rules: the literal search, the regular-expression engine given the escaped pattern, and
// std::wregex all agree.
const Case LiteralCases[] = {
    {"DotIsPlain", L"a.b", 0, L"a.b axb A.B", L"X"},
    {"DollarAndSpace", L"cost $5", 0, L"cost $5 COST $5", L"price"},
    {"DollarInReplacement", L"x", 0, L"axb", L"$1$&$$"},
    {"ExpandedMatchInReplacement", L"x", ExpandReplacement, L"axbx", L"[$&|$`|$']"},
    {"ExpandedMatchAndSuffix", L"x", ExpandReplacement, L"axbx", L"[$&|$']"},
    {"WholeWord", L"cat", WholeWord, L"concatenate cat. Cat_ cat", L"dog"},
    {"WholeWordNeedleWithNonWordEnds", L"-x-", WholeWord, L"a-x-b -x- c-x-", L"!"},
    {"WholeWordOverlappingCandidates", L"aa", WholeWord, L"aaa aa", L"X"},
    {"WholeWordCandidateOverlappingAFailedOne", L"a-a", WholeWord, L"xa-a-a", L"X"},
    {"WholeWordUnderscoreAndDigitsAreWordUnits", L"id", WholeWord, L"id_ 9id id9 id", L"X"},
    {"WholeWordLatin1IsNotWord", L"caf", WholeWord, L"caf\xE9 caf", L"X"},
    {"IgnoringCase", L"abc", 0, L"abc ABC aBc", L"x"},
    {"MatchCase", L"abc", MatchCase, L"abc ABC aBc", L"x"},
    {"Latin1DoesNotFold", L"\xE9", 0, L"\xE9\xC9", L"x"},
    {"FirstOnly", L"a", FirstOnly, L"aaa", L"b"},
    {"FirstOnlyWholeWord", L"ab", FirstOnly | WholeWord, L"xab ab ab", L"X"},
    {"EmptyFind", L"", 0, L"abc", L"-"},
    {"EmptyFindWholeWord", L"", WholeWord, L"ab, c", L"|"},
    {"EmptyFindFirstOnlyWholeWord", L"", WholeWord | FirstOnly, L" ab", L"|"},
    {"Overlapping", L"aa", 0, L"aaaaa", L"X"},
    {"RepeatedPrefix", L"aab", 0, L"aaab aab", L"X"},
    {"SpecialCharacters", L"(a+b)*[c]{2}|^$\\", 0, L"x(a+b)*[c]{2}|^$\\y", L"Z"},
    {"UnitsSharingLowByte",
     L"\x161"
     L"a",
     0,
     L"aa\x161\x161"
     L"a\x161",
     L"X"},
    {"NulInside", std::wstring(L"a\0b", 3), 0, std::wstring(L"xa\0b", 4), L"Y"},
    {"NeedleAtTextEnd", L"end", 0, L"the end", L"E"},
    {"NeedleLongerThanText", L"abcdef", 0, L"abc", L"E"},
    {"LineEndsInNeedle", L"a\r\nb", 0, L"a\r\nb a\nb", L"E"},
    // Shorter and equal replacements are written over the text: later matches must still see it as it was.
    {"WholeWordAdjacentMatchesEqualLength", L"-a", WholeWord | MatchCase, L"x-a-a", L"--"},
    {"WholeWordAdjacentMatchesShorter", L"-a", WholeWord | MatchCase, L"x-a-a-a", L""},
    {"ShorterReplacementFirstOnly", L"abc", FirstOnly, L"xabcabc", L"-"},
    {"LongerReplacement", L"ab", 0, L"abxab", L"<long>"},
};

// Where the format expands $`, std::regex_replace departs (the text since the previous match).
bool StandardLibraryReadsTheFormat(const UpdateRule& rule) {
    return (rule.Options & ExpandReplacement) == 0 ||
           std::get<ReplaceRule>(rule.Kind).ReplacePattern.find(L"$`") == std::wstring::npos;
}

TEST(RegexDifferentialTest, LiteralSearchAgreesWithTheRegexPath) {
    for (const Case& c : LiteralCases) {
        SCOPED_TRACE(c.name);
        const UpdateRule rule = Rule(c.pattern, c.format, c.options);
        ASSERT_TRUE(Compile(rule)->Literal.has_value());
        const std::optional<std::wstring> viaRegex = ThroughEngine(rule, c.text, SearchRoute::Regex);
        EXPECT_EQ(ThroughEngine(rule, c.text), viaRegex);
        if (StandardLibraryReadsTheFormat(rule)) {
            EXPECT_EQ(viaRegex, ThroughStandardLibrary(rule, c.text));
        }
    }
}

// A regular expression without syntax characters takes the literal search too, with the same result.
TEST(RegexDifferentialTest, PlainRegularExpressionTakesTheLiteralSearch) {
    const UpdateRule rule = Rule(L"cat", L"<$&>", UseRegex | WholeWord | ExpandReplacement);
    ASSERT_TRUE(Compile(rule)->Literal.has_value());
    const std::wstring text = L"cat concatenate CAT";
    EXPECT_EQ(ThroughEngine(rule, text), ThroughEngine(rule, text, SearchRoute::Regex));
    EXPECT_EQ(ThroughEngine(rule, text), L"<cat> concatenate <CAT>");
}

// Many small rules on many small texts over an alphabet of word and non-word units of both cases
// (with a NUL, both halves of a surrogate pair and units that are syntax in a pattern), in every
// combination of MatchCase, WholeWord, FirstOnly and ExpandReplacement, with find texts taken
// literally or as regular expressions without syntax: the literal search, the regular-expression
// engine and std::wregex all agree.
TEST(RegexDifferentialTest, LiteralSearchAgreesOnGeneratedRules) {
    struct Kind {
        std::wstring units;
        std::size_t maxFind;
        std::size_t maxText;
    };
    const Kind kinds[] = {
        // Every sort of unit.
        {std::wstring(L"aAb_0 -.$\xE9\xC9\xD83D\xDE00") + L'\0', 3, 12},
        // Few units: many overlapping candidates, word boundaries inside and around them.
        {L"aA-", 4, 16},
        // Longer find texts, which the search skips through.
        {L"aAbB_ -\xE9", 6, 40},
    };
    std::mt19937 random(20240611u);
    const auto randomText = [&](const std::wstring& units, std::size_t maxLength) {
        std::wstring text(random() % (maxLength + 1), L' ');
        for (wchar_t& c : text) c = units[random() % units.size()];
        return text;
    };
    // Fixed replacements shorter, as long as and longer than the find text, and ones that are not
    // fixed or hold dollars and backslashes. "$1" stays out: std::regex_replace departs there, as
    // it does at "$`", where only the literal search and the expression engine are compared.
    const std::wstring formats[] = {L"",     L"X",  L"XY", L"XYZW", L"<$&>", L"[$`|$']",
                                    L"[$']", L"$$", L"$",  L"a$x",  L"C:\\n"};
    for (int round = 0; round < 30000; ++round) {
        const std::int32_t options = ((round & 1) != 0 ? MatchCase : 0) | ((round & 2) != 0 ? WholeWord : 0) |
                                     ((round & 4) != 0 ? FirstOnly : 0) | ((round & 8) != 0 ? ExpandReplacement : 0);
        const bool asRegex = (round & 16) != 0;
        const Kind& kind = kinds[static_cast<std::size_t>(round / 32) % std::size(kinds)];
        std::wstring find = randomText(kind.units, kind.maxFind);
        if (asRegex) std::erase_if(find, [](wchar_t c) { return IsSyntaxCharacter(c); });
        const std::wstring text = randomText(kind.units, kind.maxText);
        const std::wstring& format = formats[random() % std::size(formats)];
        const UpdateRule rule = Rule(find, format, options | (asRegex ? UseRegex : 0));
        ASSERT_TRUE(Compile(rule)->Literal.has_value());
        const std::optional<std::wstring> viaLiteral = ThroughEngine(rule, text);
        ASSERT_TRUE(viaLiteral.has_value()) << "round " << round;
        ASSERT_EQ(viaLiteral, ThroughEngine(rule, text, SearchRoute::Regex)) << "round " << round;
        if (StandardLibraryReadsTheFormat(rule)) {
            ASSERT_EQ(viaLiteral, ThroughStandardLibrary(rule, text)) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace linemender
