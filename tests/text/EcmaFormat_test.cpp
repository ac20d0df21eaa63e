/*
 * Checks how a replacement format expands, against one fixed match in one fixed text. Expand
 * builds the match span and the group texts, constructs an EcmaFormat from the format, the group
 * count and the named groups, and lets Append write into an empty string that the tables compare.
 * The first two tests differ in the named groups: without them $<name> is plain text, with them it
 * is a reference. The last test asks the format itself, with no match at hand, whether its
 * expansion can vary.
 */
#include "text/EcmaFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linemender {
namespace {

// The text "ab[MATCH]cd" after a previous match that ended at 1; groups 1 to 12 are "g1" to "g12",
// except group 2, which took no part.
std::wstring Expand(const std::wstring& format, std::size_t groupCount, const GroupNumbers& namedGroups = {}) {
    // "[MATCH]" is seven units long, so the match covers 2 up to but not including 9. The previous
    // end of 1 lies inside "ab" on purpose: a prefix counted from there would be "b", not the
    // expected "ab".
    const std::wstring text = L"ab[MATCH]cd";
    MatchSpan match;
    match.previousEnd = 1;
    match.start = 2;
    match.end = 9;
    // Slot 0 stays empty so that a group number is its own index; at() throws for a number above
    // 12.
    std::vector<std::wstring> groups(13);
    for (std::size_t n = 1; n < groups.size(); ++n) groups[n] = L"g" + std::to_wstring(n);
    groups[2].clear();
    std::wstring out;
    // The callback returns views into groups, which outlives the call.
    EcmaFormat(format, groupCount, namedGroups).Append(out, text, match, [&groups](std::size_t n) {
        return std::wstring_view(groups.at(n));
    });
    return out;
}

TEST(EcmaFormatTest, ExpandsByEcmaScriptRules) {
    // A two-digit number is used when it is within the group count, otherwise its first digit is
    // tried alone. With 12 groups "$15" is group 1 and a literal "5", giving "g15"; with 1 group
    // "$12" gives "g1" and "2".
    const struct {
        const char* name;
        std::wstring format;
        std::size_t groups;
        std::wstring expected;
    } cases[] = {
        {"Match", L"<$&>", 0, L"<[MATCH]>"},
        {"PrefixIsAllTheTextBeforeTheMatch", L"<$`>", 0, L"<ab>"},
        {"Suffix", L"<$'>", 0, L"<cd>"},
        {"DollarDollar", L"$$1", 1, L"$1"},
        {"OneDigit", L"$1", 1, L"g1"},
        {"GroupThatTookNoPartIsEmpty", L"[$2]", 2, L"[]"},
        {"TwoDigits", L"$12", 12, L"g12"},
        {"TwoDigitsPastLastGroupAreOneDigitAndALiteral", L"$12", 1, L"g12"},
        {"TwoDigitsPastLastGroupWithLaterDigit", L"$15", 12, L"g15"},
        {"LeadingZero", L"$01", 1, L"g1"},
        {"ZeroIsLiteral", L"$0", 3, L"$0"},
        {"ZeroZeroIsLiteral", L"$00", 3, L"$00"},
        {"ZeroThenDigitPastLastGroup", L"$05", 3, L"$05"},
        {"GroupPastLastIsLiteral", L"$4", 3, L"$4"},
        {"NoGroups", L"$1$99", 0, L"$1$99"},
        {"DollarBeforeLetter", L"$x", 0, L"$x"},
        {"DollarBeforeDollarAmpersand", L"$$$&", 0, L"$[MATCH]"},
        {"NamedReferenceWithoutNamedGroupsIsLiteral", L"$<name>", 1, L"$<name>"},
        {"LoneTrailingDollar", L"a$", 0, L"a$"},
        {"BackslashesAreLiteral", L"C:\\new\\$1\\n\\\\", 1, L"C:\\new\\g1\\n\\\\"},
        {"Empty", L"", 0, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Expand(c.format, c.groups), c.expected);
    }
}

// With named groups, $<name> is the group of that name, and nothing for a name the pattern lacks.
TEST(EcmaFormatTest, ExpandsNamedGroupsWhenThePatternHasThem) {
    const GroupNumbers named = {{L"one", 1}, {L"two", 2}, {L"$x_12", 12}};
    const struct {
        const char* name;
        std::wstring format;
        std::wstring expected;
    } cases[] = {
        {"ByName", L"<$<one>>", L"<g1>"},
        {"NameOfGroupThatTookNoPart", L"[$<two>]", L"[]"},
        {"NameOfIdentifierUnits", L"[$<$x_12>]", L"[g12]"},
        {"UnknownName", L"[$<three>]", L"[]"},
        {"EmptyName", L"[$<>]", L"[]"},
        {"UnclosedIsLiteral", L"[$<one]", L"[$<one]"},
        {"DollarDollarBeforeName", L"$$<one>", L"$<one>"},
        {"NumbersStillRead", L"$1$<one>$12", L"g1g1g12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Expand(c.format, 12, named), c.expected);
    }
}

TEST(EcmaFormatTest, KnowsWhenTheExpansionIsFixed) {
    EXPECT_TRUE(EcmaFormat(L"a$$b$x", 0).IsLiteral());
    // "$$" shrinks to one dollar while "$x" keeps its own, so the fixed text is shorter than the
    // format.
    EXPECT_EQ(EcmaFormat(L"a$$b$x", 0).LiteralText(), L"a$b$x");
    EXPECT_TRUE(EcmaFormat(L"$1", 0).IsLiteral());
    EXPECT_FALSE(EcmaFormat(L"$1", 1).IsLiteral());
    EXPECT_FALSE(EcmaFormat(L"x$&", 0).IsLiteral());
}

}  // namespace
}  // namespace linemender
