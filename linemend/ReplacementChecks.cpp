#include "ReplacementChecks.h"

#include <memory>
#include <string_view>

#include "ChangedLines.h"
#include "TableNames.h"
#include "text/CompiledRule.h"

namespace linemender::check {
namespace {

// What the rule writes in place of a match whose groups, and the text around which, are empty:
// the replacement itself for a rule that does not expand it.
std::wstring WrittenText(const CompiledRule& compiled) {
    std::wstring written;
    compiled.Format.Append(written, std::wstring_view(), MatchSpan{}, [](std::size_t) { return std::wstring_view(); });
    return written;
}

void CheckRule(const UpdateRule& rule, const RuleNames& names, Report& report) {
    const auto* replace = std::get_if<ReplaceRule>(&rule.Kind);
    if (replace == nullptr) return;
    const std::shared_ptr<const CompiledRule> compiled = CompileRule(*replace, rule.Options);
    if (!compiled->Valid) return;  // the pattern check reports it
    const std::wstring written = WrittenText(*compiled);
    std::wstring again = written;
    const RuleResult result = compiled->Apply(again);
    if (!result.Applied || !result.Changed) return;
    const RepairChange change = ChangedLines(written, again);
    report.Add(Level::Warning, kRuleTableName, names.Of(rule), rule.Set,
               L"the pattern finds its own replacement again: a repair or reinstall would edit the file again (" +
                   DescribeChange(change) + L")");
}

}  // namespace

void CheckReplacementsFindThemselves(const TxtManager& manager, const std::set<std::wstring>& sets, Report& report) {
    const RuleNames names(manager.Rules);
    for (const std::unique_ptr<UpdateRule>& rule : manager.Rules) {
        if (sets.contains(rule->Set)) CheckRule(*rule, names, report);
    }
}

}  // namespace linemender::check
