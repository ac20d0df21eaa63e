#include "Report.h"

#include <algorithm>
#include <map>
#include <utility>

#include "model/UpdateModel.h"
#include "session/TextHelpers.h"

namespace linemender::check {
namespace {

std::wstring BaseRuleName(const RuleId& rule) {
    return rule.Set + L"/" + SignedDecimal(rule.Order);
}

}  // namespace

void Report::Add(Level level, std::wstring table, std::wstring row, std::wstring set, std::wstring reason) {
    Finding finding;
    finding.Severity = level;
    finding.Table = std::move(table);
    finding.Row = std::move(row);
    finding.Set = std::move(set);
    finding.Reason = std::move(reason);
    Findings.push_back(std::move(finding));
}

std::size_t Report::Count(Level level) const {
    return static_cast<std::size_t>(
        std::count_if(Findings.begin(), Findings.end(), [level](const Finding& f) { return f.Severity == level; }));
}

int Report::Status() const {
    if (Unreadable) return ExitStatus::Unreadable;
    if (UnknownFolderKey) return ExitStatus::UnknownFolderKey;
    if (Count(Level::Error) != 0) return ExitStatus::Errors;
    if (Count(Level::Warning) != 0) return ExitStatus::Warnings;
    return ExitStatus::Clean;
}

std::wstring EncodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Ansi:
            return L"ANSI";
        case TextEncoding::Utf8Bom:
            return L"UTF-8 with mark";
        case TextEncoding::Utf8:
            return L"UTF-8";
        case TextEncoding::Utf16LeBom:
            return L"UTF-16 LE with mark";
        case TextEncoding::Utf16Le:
            return L"UTF-16 LE";
        case TextEncoding::Utf16BeBom:
            return L"UTF-16 BE with mark";
        case TextEncoding::Utf16Be:
            return L"UTF-16 BE";
        case TextEncoding::NotSet:
        case TextEncoding::Undetermined:
        default:
            return L"undetermined";
    }
}

std::vector<std::wstring> UniqueRuleNames(const std::vector<RuleId>& rules) {
    std::map<std::pair<std::wstring, std::int32_t>, std::uint32_t> sharing;  // rules of each set and Order
    for (const RuleId& rule : rules) ++sharing[{rule.Set, rule.Order}];
    std::map<std::pair<std::wstring, std::int32_t>, std::uint32_t> named;
    std::vector<std::wstring> names;
    names.reserve(rules.size());
    for (const RuleId& rule : rules) {
        const std::pair<std::wstring, std::int32_t> key{rule.Set, rule.Order};
        std::wstring name = BaseRuleName(rule);
        if (sharing[key] > 1) name += L"#" + UnsignedDecimal(++named[key]);
        names.push_back(std::move(name));
    }
    return names;
}

RuleNames::RuleNames(const std::vector<std::unique_ptr<UpdateRule>>& rules) {
    std::vector<RuleId> ids;
    ids.reserve(rules.size());
    for (const std::unique_ptr<UpdateRule>& rule : rules) ids.push_back({rule->Set, rule->Order});
    std::vector<std::wstring> names = UniqueRuleNames(ids);
    for (std::size_t i = 0; i < rules.size(); ++i) names_.emplace(rules[i].get(), std::move(names[i]));
}

std::wstring RuleNames::Of(const UpdateRule& rule) const {
    const auto found = names_.find(&rule);
    return found == names_.end() ? BaseRuleName({rule.Set, rule.Order}) : found->second;
}

}  // namespace linemender::check
