#include "Secrets.h"

#include <algorithm>
#include <type_traits>

#include "session/TextHelpers.h"

namespace linemender::check {
namespace {

// Letters and digits of any script count as word characters, as does '_'; in UTF-8 every unit
// of a character beyond ASCII does.
template <typename Unit>
bool IsWordUnit(Unit c) {
    const auto code = static_cast<std::make_unsigned_t<Unit>>(c);
    return code >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template <typename Text>
bool StandsAlone(const Text& text, std::size_t at, std::size_t length) {
    const bool freeBefore = at == 0 || !IsWordUnit(text[at - 1]);
    const bool freeAfter = at + length >= text.size() || !IsWordUnit(text[at + length]);
    return freeBefore && freeAfter;
}

// value's length in characters decides whether it is short; mask is in text's own units.
template <typename Text>
void MaskValue(const Text& value, bool onlyAlone, const Text& mask, Text& text) {
    std::size_t at = text.find(value);
    while (at != Text::npos) {
        if (onlyAlone && !StandsAlone(text, at, value.size())) {
            at = text.find(value, at + 1);
            continue;
        }
        text.replace(at, value.size(), mask);
        at = text.find(value, at + mask.size());
    }
}

}  // namespace

SecretMask::SecretMask(std::vector<std::wstring> values) {
    std::erase_if(values, [](const std::wstring& value) { return value.empty(); });
    std::sort(values.begin(), values.end(),
              [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
    values.erase(std::unique(values.begin(), values.end()), values.end());
    values_ = std::move(values);
}

std::wstring SecretMask::Apply(std::wstring text) const {
    const std::wstring mask = kMask;
    for (const std::wstring& value : values_) MaskValue(value, value.size() < kShortValue, mask, text);
    return text;
}

// On the bytes themselves, so that bytes no value touches stay exactly as they are.
std::string SecretMask::ApplyUtf8(std::string text) const {
    const std::string mask = ToUtf8(kMask);
    for (const std::wstring& value : values_) MaskValue(ToUtf8(value), value.size() < kShortValue, mask, text);
    return text;
}

void MaskReport(const SecretMask& mask, Report& report) {
    if (mask.Empty()) return;
    const auto apply = [&mask](std::wstring& text) { text = mask.Apply(std::move(text)); };
    apply(report.Package);
    apply(report.UnreadableReason);
    for (Finding& finding : report.Findings) {
        for (std::wstring* text : {&finding.Table, &finding.Row, &finding.Set, &finding.Reason, &finding.File,
                                   &finding.Change.Before, &finding.Change.After}) {
            apply(*text);
        }
    }
    for (std::wstring& key : report.SetKeys) apply(key);
    for (SetRun& run : report.Runs) {
        for (std::wstring* text : {&run.Key, &run.NotRunReason, &run.ErrorText, &run.Folder}) apply(*text);
        for (FileResult& file : run.Files) {
            apply(file.Path);
            apply(file.ErrorText);
            for (RuleMatches& rule : file.Matches) apply(rule.Rule);
            // Bytes stay as the action would write them: they are never printed.
            file.Diff = mask.ApplyUtf8(file.Diff);
        }
    }
}

}  // namespace linemender::check
