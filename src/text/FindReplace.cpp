#include "text/FindReplace.h"

#include "text/CompiledRule.h"
#include "text/EcmaRegex.h"

namespace linemender {

std::wstring EscapePattern(std::wstring_view text) {
    std::wstring escaped;
    escaped.reserve(text.size() * 2);
    for (const wchar_t c : text) {
        if (IsSyntaxCharacter(c)) escaped += L'\\';
        escaped += c;
    }
    return escaped;
}

std::wstring EscapeReplacement(std::wstring_view text) {
    std::wstring escaped;
    escaped.reserve(text.size() * 2);
    for (const wchar_t c : text) {
        if (c == L'$') escaped += L'$';
        escaped += c;
    }
    return escaped;
}

bool ApplyReplaceRule(const ReplaceRule& rule, std::wstring& text) {
    std::size_t matches = 0;
    return ApplyReplaceRule(rule, text, matches);
}

bool ApplyReplaceRule(const ReplaceRule& rule, std::wstring& text, std::size_t& matches) {
    RuleEdits edits;
    const bool applied = ApplyReplaceRule(rule, text, edits);
    matches = edits.Matches;
    return applied;
}

bool ApplyReplaceRule(const ReplaceRule& rule, std::wstring& text, RuleEdits& edits) {
    if (!rule.Compiled || !rule.Compiled->BuiltFrom(rule)) rule.Compiled = CompileRule(rule);
    return rule.Compiled->Apply(text, edits);
}

bool ApplyContentRule(const ContentRule& rule, bool fileExists, TargetFile& file, std::wstring& text) {
    bool changed = false;
    return ApplyContentRule(rule, fileExists, file, text, changed);
}

bool ApplyContentRule(const ContentRule& rule, bool fileExists, TargetFile& file, std::wstring& text, bool& changed) {
    changed = false;
    if (fileExists) {
        if ((rule.Options & RuleOption::AppendIfExists) != 0) {
            changed = !rule.Text.empty();
            text += rule.Text;
        } else if ((rule.Options & RuleOption::ReplaceIfExists) != 0) {
            changed = text != rule.Text;
            text = rule.Text;
        }
    } else if ((rule.Options & RuleOption::CreateIfMissing) != 0) {
        changed = text != rule.Text;
        text = rule.Text;
        file.Encoding = rule.Encoding;
    }
    return true;
}

}  // namespace linemender
