/*
 * Checks what a compiled rule does when applied: which search it picks, what it reports in
 * RuleResult, and that a failing rule leaves the text untouched. Compile builds the rule under
 * test, and SearchRoute::Regex forces the regular-expression engine, so several tests run one rule
 * on both routes and compare texts or counts. Apply changes the text it is given, hence the copies
 * of the original. A rule can fail because its pattern was refused, with Valid false, or because a
 * match gave up for complexity, memory or time.
 */
#include "text/CompiledRule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace linemender {
namespace {

using namespace RuleOption;

ReplaceRule Rule(std::wstring find, std::wstring replace) {
    return ReplaceRule{.FindPattern = std::move(find), .ReplacePattern = std::move(replace)};
}

std::shared_ptr<const CompiledRule> Compile(std::wstring find, std::wstring replace, std::int32_t options,
                                            SearchRoute route = SearchRoute::Fastest) {
    return CompileRule(Rule(std::move(find), std::move(replace)), options, route);
}

TEST(CompiledRuleTest, ChoosesTheLiteralSearchOnlyForTextWithoutSyntax) {
    // Without UseRegex the dot and the parentheses are plain text, so the literal search serves.
    // With it, a space and a hyphen outside a class are still no syntax, but a dot is. The last
    // check forces the other route for plain text.
    EXPECT_TRUE(Compile(L"a.b(c)", L"", 0)->Literal.has_value());
    EXPECT_TRUE(Compile(L"a b-c", L"", UseRegex)->Literal.has_value());
    EXPECT_FALSE(Compile(L"a.b", L"", UseRegex)->Literal.has_value());
    EXPECT_FALSE(Compile(L"ab", L"", 0, SearchRoute::Regex)->Literal.has_value());
}

TEST(CompiledRuleTest, RemembersWhatItWasBuiltFrom) {
    ReplaceRule rule = Rule(L"a", L"b");
    const auto compiled = CompileRule(rule, MatchCase);
    EXPECT_TRUE(compiled->BuiltFrom(rule, MatchCase));
    // Each check differs in one thing from what was compiled, and the replacement is put back to b
    // before the options are tried, so a false answer has a single cause.
    rule.ReplacePattern = L"c";
    EXPECT_FALSE(compiled->BuiltFrom(rule, MatchCase));
    rule.ReplacePattern = L"b";
    EXPECT_FALSE(compiled->BuiltFrom(rule, 0));
    rule.FindPattern = L"A";
    EXPECT_FALSE(compiled->BuiltFrom(rule, MatchCase));
}

TEST(CompiledRuleTest, MalformedPatternFailsEveryTime) {
    const auto compiled = Compile(L"[a", L"x", UseRegex);
    EXPECT_FALSE(compiled->Valid);
    // The text equals the pattern, so falling back to a literal search would turn it into x and be
    // noticed.
    std::wstring text = L"[a";
    EXPECT_FALSE(compiled->Apply(text).Applied);
    EXPECT_EQ(text, L"[a");
}

// Boost gives up rather than running on; the text is left as it was.
TEST(CompiledRuleTest, TooComplexMatchFailsAndLeavesText) {
    // The ways to cut a run of a into pieces of one and two grow exponentially with its length (a
    // run of four already has five), and the b after the run makes every cut fail. The text does
    // hold a match, the last c alone, but the search gives up before reaching it.
    const auto compiled = Compile(L"(a|aa)*c", L"x", UseRegex);
    const std::wstring original = L"b" + std::wstring(300, L'a') + L"bc";
    std::wstring text = original;
    EXPECT_FALSE(compiled->Apply(text).Applied);
    EXPECT_EQ(text, original);
}

// A group repeated once per unit outgrows the matcher's own stack on the heap: a failure, not a
// stack overflow.
TEST(CompiledRuleTest, MatchOutgrowingTheMatcherStackFailsAndLeavesText) {
    // The pattern matches the whole text, so nothing but the size of the saved state makes this
    // fail.
    const auto compiled = Compile(L"(?:(a)|b)*$", L"x", UseRegex);
    const std::wstring original(5'000'000, L'a');
    std::wstring text = original;
    EXPECT_FALSE(compiled->Apply(text).Applied);
    EXPECT_EQ(text, original);
}

// Many matches that each look to the end of the line cost the square of its length; a rule that
// outlasts its budget fails with the text as it was. A budget of zero runs out at the first match.
TEST(CompiledRuleTest, RegexOutlastingItsBudgetFailsAndLeavesText) {
    const std::wstring original = std::wstring(2000, L'x') + L"y";
    std::wstring text = original;
    EXPECT_FALSE(Compile(L"x(?=.*y)", L"z", UseRegex | MatchCase)->Apply(text, std::chrono::milliseconds(0)).Applied);
    EXPECT_EQ(text, original);

    // Compiled anew, because the rule that ran out of time would go on failing. The lookahead
    // takes nothing from the text, so the y stays.
    EXPECT_TRUE(Compile(L"x(?=.*y)", L"z", UseRegex | MatchCase)->Apply(text).Applied);
    EXPECT_EQ(text, std::wstring(2000, L'z') + L"y");
}

// Once a rule has failed for time or complexity it fails at once on every later text, even one it
// would apply to: the engine is not run again.
TEST(CompiledRuleTest, RuleThatGaveUpFailsAtOnceOnLaterTexts) {
    struct Case {
        const char* name;
        std::wstring find;
        std::wstring costly;
        std::chrono::milliseconds budget;
        std::wstring later;
        std::wstring laterEdited;
    };
    const Case cases[] = {
        {"TooComplex", L"(a|aa)*c", L"b" + std::wstring(300, L'a') + L"bc", kRuleTimeBudget, L"aac", L"x"},
        {"OutOfTime", L"x(?=.*y)", std::wstring(2000, L'x') + L"y", std::chrono::milliseconds(0), L"xy", L"zy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring replace = c.find.front() == L'x' ? L"z" : L"x";
        const auto compiled = Compile(c.find, replace, UseRegex | MatchCase);
        std::wstring costly = c.costly;
        EXPECT_FALSE(compiled->Apply(costly, c.budget).Applied);

        std::wstring later = c.later;
        // This call has the default time budget and a short text, so only the remembered failure
        // can make it fail.
        EXPECT_FALSE(compiled->Apply(later).Applied);
        EXPECT_EQ(later, c.later);
        // The same rule compiled anew applies to that text.
        ASSERT_TRUE(Compile(c.find, replace, UseRegex | MatchCase)->Apply(later).Applied);
        EXPECT_EQ(later, c.laterEdited);
    }
}

TEST(CompiledRuleTest, LiteralAndRegexRoutesGiveTheSameText) {
    // Without MatchCase, Key finds key and KEY, and WholeWord passes over monkey. $& is the match
    // and $` the text before it, which is empty for the first match. For the second it is the
    // first two lines as they were in the original text, so key appears there without its new
    // brackets.
    const std::int32_t options = WholeWord | ExpandReplacement;
    std::wstring viaLiteral = L"key=1\nmonkey=2\nKEY = 3";
    std::wstring viaRegex = viaLiteral;
    ASSERT_TRUE(Compile(L"Key", L"[$&$`]", options)->Apply(viaLiteral).Applied);
    ASSERT_TRUE(Compile(L"Key", L"[$&$`]", options, SearchRoute::Regex)->Apply(viaRegex).Applied);
    EXPECT_EQ(viaLiteral, viaRegex);
    EXPECT_EQ(viaLiteral, L"[key]=1\nmonkey=2\n[KEYkey=1\nmonkey=2\n] = 3");
}

}  // namespace
}  // namespace linemender

namespace linemender {
namespace {

TEST(CompiledRuleTest, CountsTheMatchesItReplacesOnBothRoutes) {
    struct Case {
        const char* name;
        std::wstring find;
        std::wstring replace;
        std::int32_t options;
        std::wstring text;
        std::size_t matches;
    };
    // An empty pattern matches before a, between a and b and after b, so ab gives 3, as it does
    // for x*. A rule without a match still counts as applied, with 0 matches.
    const Case cases[] = {
        {"LiteralInPlace", L"80", L"81", 0, L"80 80 x80", 3},
        {"LiteralGrowing", L"80", L"8080", 0, L"80 80", 2},
        {"LiteralFirstOnly", L"80", L"81", FirstOnly, L"80 80", 1},
        {"LiteralWholeWord", L"80", L"81", WholeWord, L"80 x80 80", 2},
        {"LiteralEmptyPatternMatchesEveryPlace", L"", L"", 0, L"ab", 3},
        {"RegexGroups", L"(\\d+)", L"<$1>", UseRegex | ExpandReplacement, L"a1b22", 2},
        {"RegexEmptyMatches", L"x*", L"-", UseRegex, L"ab", 3},
        {"NoMatch", L"zz", L"y", UseRegex, L"abc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const SearchRoute route : {SearchRoute::Fastest, SearchRoute::Regex}) {
            std::wstring text = c.text;
            const RuleResult result = Compile(c.find, c.replace, c.options, route)->Apply(text);
            ASSERT_TRUE(result.Applied);
            EXPECT_EQ(result.Matches, c.matches);
        }
    }
}

// A fixed replacement longer than its match grows the text where it lies when its capacity has the
// room (the codec leaves some); otherwise the result is built apart. Either way the text is the
// one the regular-expression route gives.
TEST(CompiledRuleTest, GrowingLiteralReplacementEditsInPlaceWhereThereIsRoom) {
    struct Case {
        const char* name;
        std::wstring find;
        std::wstring replace;
        std::int32_t options;
        std::wstring text;
        std::size_t room;  // units of capacity beyond the text
        bool inPlace;
    };
    const std::wstring many(1000, L'a');
    // Three matches that each grow by one need 5 + 3 = 8 units, so a room of 3 is just enough and
    // 2 is not; this needs reserve to give exactly the capacity asked for. The 1000 matches need
    // only 1000 of the 2000 free units, so it is their number that makes the result be built
    // apart.
    const Case cases[] = {
        {"every match", L"80", L"8080", 0, L"80 x80 80", 16, true},
        {"adjacent matches at both ends", L"ab", L"abc", 0, L"ababxab", 16, true},
        {"first only", L"80", L"8080", FirstOnly, L"80 80", 16, true},
        {"whole word", L"80", L"8080", WholeWord, L"80 x80 80", 16, true},
        {"ignoring case", L"Port", L"Ports", 0, L"port PORT", 16, true},
        {"room for exactly the growth", L"a", L"aa", 0, L"a-a-a", 3, true},
        {"room short by one", L"a", L"aa", 0, L"a-a-a", 2, false},
        {"too many matches to remember", L"a", L"bb", 0, many, 2000, false},
        {"no match", L"zz", L"zzz", 0, L"abc", 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring text;
        text.reserve(c.text.size() + c.room);
        text.assign(c.text);
        // Taken after assign, which fits the reserved capacity and does not move the buffer, so an
        // equal pointer later means the text was edited where it lay.
        const wchar_t* const before = text.data();
        std::wstring viaRegex = c.text;
        ASSERT_TRUE(Compile(c.find, c.replace, c.options)->Apply(text).Applied);
        ASSERT_TRUE(Compile(c.find, c.replace, c.options, SearchRoute::Regex)->Apply(viaRegex).Applied);
        EXPECT_EQ(text, viaRegex);
        EXPECT_EQ(text.data() == before, c.inPlace);
    }
}

TEST(CompiledRuleTest, TellsWhetherTheTextChangedOnBothRoutes) {
    struct Case {
        const char* name;
        std::wstring find;
        std::wstring replace;
        std::int32_t options;
        std::wstring text;
        bool changed;
    };
    // Changed is about the text, not about matches: port replaced by port is a match without a
    // change. In port=80 PORT the first match stays as it is, and the second alone makes the flag
    // true.
    const Case cases[] = {
        {"no match", L"zz", L"y", 0, L"abc", false},
        {"match replaced by itself", L"port", L"port", MatchCase, L"port=80", false},
        {"same letters in another case", L"PORT", L"port", 0, L"port=80 PORT", true},
        {"same length, other text", L"80", L"81", 0, L"port=80", true},
        {"longer", L"80", L"8080", 0, L"port=80", true},
        {"shorter", L"port=", L"p=", 0, L"port=80", true},
        {"empty pattern, empty replacement", L"", L"", 0, L"ab", false},
        {"empty pattern, inserted text", L"", L"-", 0, L"ab", true},
        {"group giving the match back", L"(p\\w+)", L"$1", UseRegex | ExpandReplacement, L"port=80", false},
        {"group moved", L"(\\w)(\\w)", L"$2$1", UseRegex | ExpandReplacement, L"ab", true},
        {"empty matches replaced by nothing", L"x*", L"", UseRegex, L"ab", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const SearchRoute route : {SearchRoute::Fastest, SearchRoute::Regex}) {
            std::wstring text = c.text;
            const RuleResult result = Compile(c.find, c.replace, c.options, route)->Apply(text);
            ASSERT_TRUE(result.Applied);
            EXPECT_EQ(result.Changed, c.changed);
            EXPECT_EQ(result.Changed, text != c.text);
        }
    }
}

TEST(CompiledRuleTest, RefusedPatternSaysWhy) {
    const auto boostRefuses = Compile(L"(ab", L"", UseRegex);
    EXPECT_FALSE(boostRefuses->Valid);
    // Only part of the word is searched for, which fits both parenthesis and parentheses in the
    // message.
    EXPECT_NE(boostRefuses->Refusal.find(L"parenthes"), std::wstring::npos);
    const auto ecmaRefuses = Compile(L"[b-a]", L"", UseRegex);
    EXPECT_FALSE(ecmaRefuses->Valid);
    EXPECT_NE(ecmaRefuses->Refusal.find(L"not a valid ECMAScript pattern"), std::wstring::npos);
    EXPECT_TRUE(Compile(L"(ab)", L"", UseRegex)->Refusal.empty());
    std::wstring text = L"ab";
    const RuleResult result = boostRefuses->Apply(text);
    EXPECT_FALSE(result.Applied);
    EXPECT_FALSE(result.Changed);
    EXPECT_EQ(result.Matches, 0u);
}

}  // namespace
}  // namespace linemender
