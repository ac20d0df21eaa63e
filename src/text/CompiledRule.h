// A ReplaceRule made ready to apply: its literal search or its compiled expression, and its parsed
// replacement format. ApplyRule keeps it in ReplaceRule::Compiled for the run, since compiling
// once gives the same results as compiling for every file.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/UpdateModel.h"
#include "text/EcmaFormat.h"
#include "text/EcmaRegex.h"
#include "text/LiteralSearch.h"

namespace linemender {

// Which engine finds the matches. A rule without regular-expression syntax gives the same result
// through both; Fastest takes the literal search for it, Regex always compiles the expression.
enum class SearchRoute { Fastest, Regex };

// How long one rule may work on one text. Each search is bounded by the engine's own complexity
// limit, but that limit can take minutes to reach, and a pattern with many cheap matches that
// each look far ahead grows with the square of the text; past this the rule fails instead of
// holding the installation. The clock is read inside searches as well as between them.
inline constexpr std::chrono::milliseconds kRuleTimeBudget{30000};

// What applying a rule did to a text.
struct RuleResult {
    bool Applied = false;     // false: the rule failed on the text, which is as it was
    bool Changed = false;     // whether the text now differs: a match replaced by itself changes nothing
    std::size_t Matches = 0;  // the matches replaced
};

struct CompiledRule {
    // What it was built from, so that a rule that changed is never served a stale form.
    std::wstring FindPattern;
    std::wstring ReplacePattern;
    std::int32_t Options = 0;

    bool Valid = false;    // false: the pattern is malformed and applying the rule fails
    std::wstring Refusal;  // why the pattern is malformed, when it is
    bool FirstOnly = false;
    std::optional<LiteralSearch> Literal;
    std::optional<EcmaRegex> Regex;
    // With the rule's case (RequiredLiteral.h): a literal every match of Regex holds, so that a
    // text without it skips the expression, and the literals every match begins with one of.
    std::optional<LiteralSearch> Required;
    std::vector<LiteralSearch> Starts;
    EcmaFormat Format;
    // Set once the rule has failed on a text for time or complexity: it would cost as much on the
    // next one, so it fails at once on every text after, for the run the compiled form serves.
    mutable bool GaveUp = false;

    // Whether it was built from this rule with these options.
    bool BuiltFrom(const ReplaceRule& rule, std::int32_t options) const;
    // Replaces the matches in text, telling how many and whether the text changed. Not applied,
    // with text untouched, when the pattern is malformed or the engine gives up on a match too
    // complex or the regular expression outlasts the budget, on this text or an earlier one;
    // throws nothing but std::bad_alloc.
    RuleResult Apply(std::wstring& text, std::chrono::milliseconds budget = kRuleTimeBudget) const;
};

// The rule made ready to apply with its row's options.
std::shared_ptr<const CompiledRule> CompileRule(const ReplaceRule& rule, std::int32_t options,
                                                SearchRoute route = SearchRoute::Fastest);

}  // namespace linemender
