#include "Report.h"

#include <algorithm>

#include "model/UpdateModel.h"
#include "session/TextHelpers.h"

namespace linemender::check {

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

std::wstring RuleKey(const std::wstring& set, std::int32_t order) {
    return set + L"/" + SignedDecimal(order);
}

}  // namespace linemender::check
