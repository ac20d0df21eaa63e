#include "text/CompiledRule.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/FindReplace.h"
#include "text/RegexEdit.h"
#include "text/RequiredLiteral.h"

namespace linemender {

namespace {

// A whole-word rule holds its whole pattern between word boundaries: grouped, so that each
// alternative of an alternation is a whole word, and without capturing, so group numbers stay.
constexpr std::wstring_view WholeWordOpen = L"\\b(?:";
constexpr std::wstring_view WholeWordClose = L")\\b";

bool HasOption(std::int32_t options, std::int32_t bit) {
    return (options & bit) != 0;
}

// A pattern without any syntax character means the same as its escaped self.
bool IsPlainText(std::wstring_view pattern) {
    for (const wchar_t c : pattern) {
        if (IsSyntaxCharacter(c)) return false;
    }
    return true;
}

// The expression the rule stands for: the find text, escaped unless it is a regular
// expression, in a group between word-boundary assertions for a whole-word rule.
std::wstring RulePattern(const ReplaceRule& rule, std::int32_t options) {
    std::wstring pattern =
        HasOption(options, RuleOption::UseRegex) ? rule.FindPattern : EscapePattern(rule.FindPattern);
    if (HasOption(options, RuleOption::WholeWord)) {
        pattern.insert(0, WholeWordOpen);
        pattern.append(WholeWordClose);
    }
    return pattern;
}

// Whether a whole-word regular expression is malformed on its own: the group around it could
// close a parenthesis that the pattern leaves open ("a)|(b" would compile inside it).
bool MalformedOnItsOwn(const ReplaceRule& rule, std::int32_t options, bool ignoreCase, std::wstring* refusal) {
    return HasOption(options, RuleOption::WholeWord) && HasOption(options, RuleOption::UseRegex) &&
           !CompileEcmaRegex(rule.FindPattern, ignoreCase, refusal);
}

std::wstring RuleFormat(const ReplaceRule& rule, std::int32_t options) {
    return HasOption(options, RuleOption::ExpandReplacement) ? rule.ReplacePattern
                                                             : EscapeReplacement(rule.ReplacePattern);
}

// Room for the edited text to grow by an eighth before it is moved once: counting the matches
// first would cost a second search.
std::size_t ResultCapacity(const std::wstring& text) {
    return text.size() + text.size() / 8;
}

// Whether the expansion just appended to result (from `from` on) differs from the match it replaces.
bool ExpansionDiffers(const std::wstring& result, std::size_t from, const std::wstring& text, const MatchSpan& match) {
    return std::wstring_view(result).substr(from) !=
           std::wstring_view(text).substr(match.start, match.end - match.start);
}

// A fixed replacement no longer than the match is written over the text itself: no second buffer.
// Each match is found before the one ahead of it is written, so every search (word boundaries
// included) reads units that are not yet overwritten.
void ReplaceInPlace(const LiteralSearch& search, std::wstring_view replacement, bool firstOnly, std::size_t position,
                    std::wstring& text, RuleResult& edits) {
    const std::size_t length = search.Length();
    wchar_t* const units = text.data();
    std::size_t write = 0;
    std::size_t read = 0;
    while (position != LiteralSearch::NotFound) {
        ++edits.Matches;
        // The match is still as found: nothing before it has been written over it yet.
        if (!edits.Changed) edits.Changed = std::wstring_view(units + position, length) != replacement;
        const std::size_t next = firstOnly ? LiteralSearch::NotFound : search.Find(text, position + length);
        if (write != read) std::char_traits<wchar_t>::move(units + write, units + read, position - read);
        write += position - read;
        std::char_traits<wchar_t>::copy(units + write, replacement.data(), replacement.size());
        write += replacement.size();
        read = position + length;
        position = next;
    }
    if (write == read) return;
    std::char_traits<wchar_t>::move(units + write, units + read, text.size() - read);
    text.resize(write + text.size() - read);
}

// A fixed replacement longer than the match, in a text whose capacity holds what it grows by (the
// codec leaves that room): the matches are found first, then the text is moved back from its end
// once, so no second buffer is made. False, with the text untouched, when the room is short or
// the matches too many to remember; the caller then builds the result apart.
bool ReplaceGrowingInPlace(const LiteralSearch& search, std::wstring_view replacement, bool firstOnly,
                           std::size_t position, std::wstring& text, RuleResult& edits) {
    const std::size_t length = search.Length();
    const std::size_t growth = replacement.size() - length;
    const std::size_t room = text.capacity() - text.size();
    // Remembered positions may take an eighth of the text's own memory.
    const std::size_t mostMatches = std::min(room / growth, std::max<std::size_t>(text.size() / 16, 64));
    std::vector<std::size_t> positions;
    while (position != LiteralSearch::NotFound) {
        if (positions.size() == mostMatches) return false;
        positions.push_back(position);
        if (firstOnly) break;
        position = search.Find(text, position + length);
    }
    const std::size_t oldSize = text.size();
    text.resize(oldSize + positions.size() * growth);  // within the capacity: the units stay where they are
    wchar_t* const units = text.data();
    std::size_t read = oldSize;
    std::size_t write = text.size();
    for (auto found = positions.rbegin(); found != positions.rend(); ++found) {
        const std::size_t after = *found + length;
        write -= read - after;
        std::char_traits<wchar_t>::move(units + write, units + after, read - after);
        write -= replacement.size();
        std::char_traits<wchar_t>::copy(units + write, replacement.data(), replacement.size());
        read = *found;
    }
    edits.Matches += positions.size();
    edits.Changed = true;
    return true;
}

void ApplyLiteral(const LiteralSearch& search, const EcmaFormat& format, bool firstOnly, std::wstring& text,
                  RuleResult& edits) {
    std::size_t position = search.Find(text, 0);
    if (position == LiteralSearch::NotFound) return;
    const bool fixed = format.IsLiteral();
    // An empty match replaced by nothing changes nothing, but its matches are still counted below.
    if (fixed && format.LiteralText().size() <= search.Length() && search.Length() != 0) {
        ReplaceInPlace(search, format.LiteralText(), firstOnly, position, text, edits);
        return;
    }
    if (fixed && search.Length() != 0 &&
        ReplaceGrowingInPlace(search, format.LiteralText(), firstOnly, position, text, edits)) {
        return;
    }
    const auto noGroups = [](std::size_t) { return std::wstring_view(); };
    std::wstring result;
    result.reserve(ResultCapacity(text));
    MatchSpan match;
    while (position != LiteralSearch::NotFound) {
        ++edits.Matches;
        match.start = position;
        match.end = position + search.Length();
        result.append(text, match.previousEnd, match.start - match.previousEnd);
        const std::size_t expansion = result.size();
        format.Append(result, text, match, noGroups);
        if (!edits.Changed) edits.Changed = ExpansionDiffers(result, expansion, text, match);
        match.previousEnd = match.end;
        if (firstOnly) break;
        // After an empty match the next one lies further on.
        position = search.Find(text, search.Length() == 0 ? match.end + 1 : match.end);
    }
    result.append(text, match.previousEnd);
    text.swap(result);
}

// The pattern as the user wrote it, escaped for a literal rule: the whole-word group around it
// changes nothing any match holds.
std::wstring PatternAsWritten(const ReplaceRule& rule, std::int32_t options) {
    return HasOption(options, RuleOption::UseRegex) ? rule.FindPattern : EscapePattern(rule.FindPattern);
}

void FindRequired(const ReplaceRule& rule, std::int32_t options, bool ignoreCase, CompiledRule& compiled) {
    const RequiredLiteral required = FindRequiredLiteral(PatternAsWritten(rule, options));
    if (required.Prefix) {
        // Where every match begins with it, the places it occurs also rule texts out.
        compiled.Starts.emplace_back(required.Text, ignoreCase, false);
        return;
    }
    // A text that holds none of the starts is ruled out too: the literal would only cost a search.
    for (const std::wstring& start : required.FirstOf) compiled.Starts.emplace_back(start, ignoreCase, false);
    if (compiled.Starts.empty() && !required.Text.empty()) compiled.Required.emplace(required.Text, ignoreCase, false);
}

}  // namespace

bool CompiledRule::BuiltFrom(const ReplaceRule& rule, std::int32_t options) const {
    return Options == options && FindPattern == rule.FindPattern && ReplacePattern == rule.ReplacePattern;
}

RuleResult CompiledRule::Apply(std::wstring& text, std::chrono::milliseconds budget) const {
    RuleResult edits;
    if (!Valid || GaveUp) return edits;
    // Both routes throw before they touch the text.
    try {
        if (Literal) {
            ApplyLiteral(*Literal, Format, FirstOnly, text, edits);
        } else {
            const RegexRoute route{&*Regex, Required ? &*Required : nullptr, Starts};
            const RegexEditCount count = EditByRegex(route, Format, FirstOnly, text, budget);
            edits.Matches = count.Matches;
            edits.Changed = count.Changed;
        }
        edits.Applied = true;
        return edits;
    } catch (const std::runtime_error&) {
        // boost::regex_error: the match grew too complex or outgrew the matcher's own stack;
        // RuleOutOfTime: the rule outlasted its budget. Either would cost as much on the next
        // text, so the rule fails at once from now on.
        GaveUp = true;
        return RuleResult{};
    } catch (const std::length_error&) {
        // The result would outgrow the longest string.
        return RuleResult{};
    }
}

std::shared_ptr<const CompiledRule> CompileRule(const ReplaceRule& rule, std::int32_t options, SearchRoute route) {
    auto compiled = std::make_shared<CompiledRule>();
    compiled->FindPattern = rule.FindPattern;
    compiled->ReplacePattern = rule.ReplacePattern;
    compiled->Options = options;
    compiled->FirstOnly = HasOption(options, RuleOption::FirstOnly);
    const bool ignoreCase = !HasOption(options, RuleOption::MatchCase);
    const bool literal = !HasOption(options, RuleOption::UseRegex) || IsPlainText(rule.FindPattern);
    if (literal && route == SearchRoute::Fastest) {
        compiled->Literal.emplace(rule.FindPattern, ignoreCase, HasOption(options, RuleOption::WholeWord));
        compiled->Format = EcmaFormat(RuleFormat(rule, options), 0);
        compiled->Valid = true;
        return compiled;
    }
    if (MalformedOnItsOwn(rule, options, ignoreCase, &compiled->Refusal)) return compiled;
    GroupNumbers namedGroups;
    compiled->Regex = CompileEcmaRegex(RulePattern(rule, options), ignoreCase, &compiled->Refusal, &namedGroups);
    if (!compiled->Regex) return compiled;
    compiled->Format = EcmaFormat(RuleFormat(rule, options), compiled->Regex->mark_count(), namedGroups);
    FindRequired(rule, options, ignoreCase, *compiled);
    compiled->Valid = true;
    return compiled;
}

}  // namespace linemender
