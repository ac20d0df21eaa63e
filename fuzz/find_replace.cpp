// The find-and-replace engine on arbitrary patterns, options, replacements and texts. Properties:
// - nothing crashes, and a rule that fails leaves the text as it was;
// - a budget far smaller than the product's ends the rule: it answers within moments, either with
//   the product's own result or with a failure that leaves the text as it was;
// - a literal rule gives the same result as its escaped regular-expression twin, through the
//   expression engine, for every combination of case, whole word, first only and expansion;
// - the required-literal prefilter changes no result: a rule applied with it, to a text with the
//   codec's room (edited in place), gives the text, count and change it gives without it, to a
//   text without room (built beside); and it fails only where the rule without it fails.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "support/FuzzSupport.h"
#include "text/CompiledRule.h"
#include "text/FindReplace.h"
#include "text/TextFileCodec.h"

namespace {

using namespace linemender;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kSmallBudget{1};
// How long a rule may take past a small budget: the clock is read between searches, and a single
// search is bounded by the engine's own complexity limit. Generous, for sanitizer builds.
constexpr std::chrono::seconds kOverrun{3};
// For the twins, which are literal texts: no real limit.
constexpr std::chrono::milliseconds kTwinBudget{60000};
// For the prefilter's comparison: long enough that a rule ending on one side ends on the other.
constexpr std::chrono::milliseconds kPrefilterBudget{10000};

UpdateRule Rule(const std::wstring& find, const std::wstring& replace, std::int32_t options) {
    UpdateRule rule;
    rule.Options = options;
    rule.Kind = ReplaceRule{.FindPattern = find, .ReplacePattern = replace};
    return rule;
}

const ReplaceRule& ReplaceOf(const UpdateRule& rule) {
    return std::get<ReplaceRule>(rule.Kind);
}

std::string Described(const UpdateRule& rule, const std::wstring& text) {
    const ReplaceRule& replace = ReplaceOf(rule);
    return "find " + fuzz::Shown(replace.FindPattern) + " replace " + fuzz::Shown(replace.ReplacePattern) +
           " options " + std::to_string(rule.Options) + " text " + fuzz::Shown(text);
}

// The product's entry: the one apply the driver calls.
bool Applied(const UpdateRule& rule, std::wstring& text) {
    TargetFile file;
    return ApplyRule(rule, true, file, text).Applied;
}

void CheckBudget(const UpdateRule& rule, const std::wstring& text) {
    const std::shared_ptr<const CompiledRule> compiled = CompileRule(ReplaceOf(rule), rule.Options);
    std::wstring small = text;
    const Clock::time_point start = Clock::now();
    const bool ended = compiled->Apply(small, kSmallBudget).Applied;
    const Clock::duration took = Clock::now() - start;
    if (took > kSmallBudget + kOverrun) {
        fuzz::Finding("a budget far smaller than the product's ends the rule",
                      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms for " +
                          Described(rule, text));
    }
    if (!ended && small != text) fuzz::Finding("a rule that fails leaves the text as it was", Described(rule, text));

    // The product's entry, with the product's budget: a malformed rule fails at once, and a rule
    // that ended within the small budget gives the same result.
    std::wstring full = text;
    if (!compiled->Valid) {
        if (Applied(rule, full) || full != text) {
            fuzz::Finding("a malformed rule fails and leaves the text as it was", Described(rule, text));
        }
    } else if (ended) {
        if (!Applied(rule, full) || full != small) {
            fuzz::Finding("a rule gives the same result within a small budget as within the product's",
                          Described(rule, text) + " small " + fuzz::Shown(small) + " full " + fuzz::Shown(full));
        }
    }
}

void CheckTwins(const std::wstring& find, const std::wstring& replace, const std::wstring& text) {
    constexpr std::int32_t kBits[] = {RuleOption::MatchCase, RuleOption::WholeWord, RuleOption::FirstOnly,
                                      RuleOption::ExpandReplacement};
    for (unsigned combination = 0; combination < 16; ++combination) {
        std::int32_t options = 0;
        for (unsigned bit = 0; bit < 4; ++bit) {
            if ((combination & (1u << bit)) != 0) options |= kBits[bit];
        }
        const UpdateRule literal = Rule(find, replace, options);
        const UpdateRule twin = Rule(EscapePattern(find), replace, options | RuleOption::UseRegex);
        std::wstring byLiteral = text;
        std::wstring byTwin = text;
        const auto literalCompiled = CompileRule(ReplaceOf(literal), literal.Options, SearchRoute::Fastest);
        const auto twinCompiled = CompileRule(ReplaceOf(twin), twin.Options, SearchRoute::Regex);
        const bool literalApplied = literalCompiled->Apply(byLiteral, kTwinBudget).Applied;
        const bool twinApplied = twinCompiled->Apply(byTwin, kTwinBudget).Applied;
        if (literalApplied != twinApplied || byLiteral != byTwin) {
            fuzz::Finding("a literal rule gives the same result as its escaped regular-expression twin",
                          Described(literal, text) + "\n literal " + (literalApplied ? "" : "(failed) ") +
                              fuzz::Shown(byLiteral) + "\n twin    " + (twinApplied ? "" : "(failed) ") +
                              fuzz::Shown(byTwin));
        }
    }
}

void CheckPrefilter(const UpdateRule& rule, const std::wstring& text) {
    const auto filtered = CompileRule(ReplaceOf(rule), rule.Options, SearchRoute::Regex);
    if (!filtered->Valid) return;
    auto plain = std::make_shared<CompiledRule>(*filtered);
    plain->Required.reset();
    plain->Starts.clear();
    std::wstring roomy;
    roomy.reserve(TextCapacityFor(text.size()));
    roomy.assign(text);
    std::wstring tight = text;
    tight.shrink_to_fit();
    const RuleResult withPrefilter = filtered->Apply(roomy, kPrefilterBudget);
    const RuleResult without = plain->Apply(tight, kPrefilterBudget);
    if (!without.Applied && withPrefilter.Applied) return;  // a text ruled out is never searched
    if (withPrefilter.Applied != without.Applied || roomy != tight || withPrefilter.Matches != without.Matches ||
        withPrefilter.Changed != without.Changed) {
        fuzz::Finding("the required-literal prefilter changes no result",
                      Described(rule, text) + "\n with    " + (withPrefilter.Applied ? "" : "(failed) ") +
                          fuzz::Shown(roomy) + "\n without " + (without.Applied ? "" : "(failed) ") +
                          fuzz::Shown(tight));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const auto options =
        static_cast<std::int32_t>(input.Flag() ? input.Number<int>(0, 0x1FF) : input.Any<std::int32_t>());
    const std::wstring find = input.Text(48);
    const std::wstring replace = input.Text(24);
    const std::wstring text = input.Text(4096);
    CheckBudget(Rule(find, replace, options), text);
    CheckTwins(find, replace, text);
    CheckPrefilter(Rule(find, replace, options | RuleOption::UseRegex), text);
    return 0;
}
