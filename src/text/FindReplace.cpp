/*
 * Edits a file's text by one update rule, choosing the path by the type held in the rule's
 * variant. A replace rule runs through a compiled form cached in the rule itself, while a content
 * rule edits the string directly.
 */
#include "text/FindReplace.h"

#include <variant>

#include "text/CompiledRule.h"
#include "text/EcmaRegex.h"

namespace linemender {

std::wstring EscapePattern(std::wstring_view text) {
    std::wstring escaped;
    // Room for the worst case, every unit escaped, so the loop never reallocates.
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

namespace {

RuleResult ApplyReplace(const ReplaceRule& rule, std::int32_t options, std::wstring& text) {
    // Writes to the cache through a const rule; changed options also force a rebuild.
    if (!rule.Compiled || !rule.Compiled->BuiltFrom(rule, options)) rule.Compiled = CompileRule(rule, options);
    return rule.Compiled->Apply(text);
}

RuleResult ApplyContent(const ContentRule& rule, std::int32_t options, bool fileExists, TargetFile& file,
                        std::wstring& text) {
    RuleResult result{.Applied = true};
    if (fileExists) {
        // Append wins when both flags are set; with neither, the text stays and the rule still
        // counts as applied.
        if ((options & RuleOption::AppendIfExists) != 0) {
            result.Changed = !rule.Text.empty();
            text += rule.Text;
        } else if ((options & RuleOption::ReplaceIfExists) != 0) {
            // Compared before the assignment, which would make both sides equal.
            result.Changed = text != rule.Text;
            text = rule.Text;
        }
    } else if ((options & RuleOption::CreateIfMissing) != 0) {
        result.Changed = text != rule.Text;
        text = rule.Text;
        file.Encoding = rule.Encoding;
    }
    return result;
}

}  // namespace

RuleResult ApplyRule(const UpdateRule& rule, bool fileExists, TargetFile& file, std::wstring& text) {
    if (const auto* replace = std::get_if<ReplaceRule>(&rule.Kind)) return ApplyReplace(*replace, rule.Options, text);
    // Any other kind must be a ContentRule, or std::get throws.
    return ApplyContent(std::get<ContentRule>(rule.Kind), rule.Options, fileExists, file, text);
}

}  // namespace linemender
