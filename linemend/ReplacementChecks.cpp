#include "ReplacementChecks.h"

#include <memory>
#include <string_view>
#include <vector>

#include "ChangedLines.h"
#include "TableNames.h"
#include "text/CompiledRule.h"

namespace linemender::check {
namespace {

struct ReadyRule {
    const UpdateRule* Rule;
    std::shared_ptr<const CompiledRule> Compiled;
};

// The set's replace rules in the order they run, compiled; none when a pattern is malformed,
// which the pattern check reports.
std::vector<ReadyRule> ReplaceRulesOf(const UpdateSet& set) {
    std::vector<ReadyRule> ready;
    for (const UpdateRule* rule : RulesInOrder(set)) {
        const auto* replace = std::get_if<ReplaceRule>(&rule->Kind);
        if (replace == nullptr) continue;
        std::shared_ptr<const CompiledRule> compiled = CompileRule(*replace, rule->Options);
        if (!compiled->Valid) return {};
        ready.push_back({rule, std::move(compiled)});
    }
    return ready;
}

// What the rule writes in place of a match whose groups, and the text around which, are empty:
// the replacement itself for a rule that does not expand it.
std::wstring WrittenText(const CompiledRule& compiled) {
    std::wstring written;
    compiled.Format.Append(written, std::wstring_view(), MatchSpan{}, [](std::size_t) { return std::wstring_view(); });
    return written;
}

// Applies rules [from, end) in order; false when one fails on the text.
bool ApplyFrom(const std::vector<ReadyRule>& rules, std::size_t from, std::wstring& text) {
    for (std::size_t i = from; i < rules.size(); ++i) {
        if (!rules[i].Compiled->Apply(text).Applied) return false;
    }
    return true;
}

void CheckSet(const UpdateSet& set, const RuleNames& names, Report& report) {
    const std::vector<ReadyRule> rules = ReplaceRulesOf(set);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        std::wstring firstPass = WrittenText(*rules[i].Compiled);
        if (firstPass.empty() || !ApplyFrom(rules, i + 1, firstPass)) continue;
        std::wstring secondPass = firstPass;
        if (!ApplyFrom(rules, 0, secondPass) || secondPass == firstPass) continue;
        report.Add(Level::Warning, kRuleTableName, names.Of(*rules[i].Rule), set.Key,
                   L"its rules find what this rule writes again: a repair or reinstall would edit the file again (" +
                       DescribeChange(ChangedLines(firstPass, secondPass)) + L")");
    }
}

}  // namespace

void CheckReplacementsFindThemselves(const TxtManager& manager, const std::set<std::wstring>& sets, Report& report) {
    const RuleNames names(manager.Rules);
    for (const UpdateSet& set : manager.Sets) {
        if (sets.contains(set.Key)) CheckSet(set, names, report);
    }
}

}  // namespace linemender::check
