/*
 * Runs a table of patterns through FindRequiredLiteral and compares the text, the prefix flag and
 * the leading alternatives it returns. No pattern is compiled or matched here, so the rows fix
 * only how the scan reads pattern syntax. The engine skips a text that lacks the literal, so a
 * literal some match could do without would lose matches, while finding none only forgoes the
 * shortcut.
 */
#include "text/RequiredLiteral.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linemender {
namespace {

TEST(RequiredLiteralTest, FindsOnlyWhatEveryMatchMustHold) {
    struct Case {
        const char* name;
        std::wstring pattern;
        // Empty where the scan must give up. Otherwise it is a run of plain units outside groups:
        // a unit under a repeat is left out, so \dab{2}cde leaves a and cde, and the longer cde is
        // expected.
        std::wstring literal;
        // True only where the literal opens the pattern itself. Such a run wins over a longer one
        // later: a\dbcdefg gives a, not bcdefg.
        bool prefix;
        // The plain alternatives of an opening group, in pattern order. One empty alternative, one
        // with syntax, or a repeat after the group empties the whole list.
        std::vector<std::wstring> firstOf;
    };
    const Case cases[] = {
        {"PrefixBeforeAClass", L"port=\\d+", L"port=", true, {}},
        {"WholePlainPattern", L"key", L"key", true, {}},
        {"EscapedPunctuationIsItsUnit", L"a\\.b\\\\c", L"a.b\\c", true, {}},
        {"RunInTheMiddle", L"\\d+=value;\\s", L"=value;", false, {}},
        {"LongestRunAfterAShortOne", L"\\dab\\dcdef", L"cdef", false, {}},
        {"PrefixKeptBeforeALongerRun", L"a\\dbcdefg", L"a", true, {}},
        {"UnitBeforeARepeatLeavesTheRun", L"ab*c", L"a", true, {}},
        {"UnitBeforeALazyRepeat", L"\\dab+?cd", L"cd", false, {}},
        {"UnitBeforeABraceRepeat", L"\\dab{2}cde", L"cde", false, {}},
        {"GroupEndsTheRun", L"(x)yz(w)*v", L"yz", false, {L"x"}},
        {"GroupRepeatedLeavesNothingOfIt", L"(ab)*cd", L"cd", false, {}},
        {"ClassWithParenthesisIsSkipped", L"[)(|]ab", L"ab", false, {}},
        {"ClosingBracketFirstInAClass", L"[]ab", L"ab", false, {}},
        {"LookaroundsHoldNoneOfTheMatch", L"(?<=ab)cd(?=ef)", L"cd", false, {}},
        {"ControlEscapeTakesItsLetter", L"\\cJab", L"ab", false, {}},
        {"HexEscapeTakesItsDigits", L"\\x41bc", L"bc", false, {}},
        {"HexEscapeWithoutDigitsIsALetter", L"\\xzzq", L"zzq", false, {}},
        {"BackReferenceTakesItsDigits", L"(a)\\12b", L"b", false, {L"a"}},
        {"LeadingAlternatives", L"(Server|Host)=(\\w+)", L"=", false, {L"Server", L"Host"}},
        {"LeadingAlternativesWithoutCapture", L"(?:ab|c)d", L"d", false, {L"ab", L"c"}},
        {"LeadingAlternativesRepeated", L"(ab|c)+d", L"d", false, {}},
        {"LeadingAlternativeEmpty", L"(ab|)d", L"d", false, {}},
        {"LeadingAlternativeWithSyntax", L"(a.|c)d", L"d", false, {}},
        // No literal: anything the scan is unsure of.
        {"AlternationAtTheTop", L"abc|def", L"", false, {}},
        {"AlternationAfterAnEscape", L"\\xa|b", L"", false, {}},
        {"InlineOptionGroup", L"(?i)port=", L"", false, {}},
        {"InlineOptionInsideAGroup", L"(a(?i))port", L"", false, {}},
        {"BoostComment", L"(?#x)port", L"", false, {}},
        {"NamedReference", L"(?<n>a)\\k<n>bc", L"", false, {}},
        {"PosixClassInAClass", L"[[:alpha:]]x", L"", false, {}},
        {"BraceOpeningNoRepeat", L"a{x}bc", L"", false, {}},
        {"UnclosedGroup", L"(abc", L"", false, {}},
        {"UnmatchedParenthesis", L"ab)c", L"", false, {}},
        {"OnlyClasses", L"\\d+\\s*", L"", false, {}},
        {"EmptyPattern", L"", L"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RequiredLiteral found = FindRequiredLiteral(c.pattern);
        // Rows without a literal also check that the flag is false and the list empty.
        EXPECT_EQ(found.Text, c.literal);
        EXPECT_EQ(found.Prefix, c.prefix);
        EXPECT_EQ(found.FirstOf, c.firstOf);
    }
}

}  // namespace
}  // namespace linemender
