// The find-and-replace engine: one update rule turned into an edit of a file's whole text.
//
// What escapes: nothing but std::bad_alloc. A malformed pattern, a match the regular-expression
// engine gives up on as too complex (it throws rather than recurse or run on), and a result longer
// than a string can hold are all answered by false, with the text untouched.
#pragma once

#include <string>
#include <string_view>

#include "text/CompiledRule.h"
#include "model/UpdateModel.h"

namespace linemender {

// The find text with each of ^ $ \ . * + ? ( ) [ ] { } | behind a backslash; a NUL stays as it is.
std::wstring EscapePattern(std::wstring_view text);
// The replacement with each "$" doubled, so that its expansion is the text itself.
std::wstring EscapeReplacement(std::wstring_view text);

// Replaces the rule's matches in text (every match, or the first with FirstOnly) and answers true;
// answers false and leaves text as it was when the rule cannot be applied. Keeps the rule's
// compiled form in rule.Compiled for the next file.
bool ApplyReplaceRule(const ReplaceRule& rule, std::wstring& text);
// The same, counting the matches it replaced.
bool ApplyReplaceRule(const ReplaceRule& rule, std::wstring& text, std::size_t& matches);
// The same, telling the matches and whether the text changed.
bool ApplyReplaceRule(const ReplaceRule& rule, std::wstring& text, RuleEdits& edits);

// Sets, appends or leaves the text by whether the file exists, as fileExists says (the caller's
// open has told); a created file takes the rule's encoding. Always true.
bool ApplyContentRule(const ContentRule& rule, bool fileExists, TargetFile& file, std::wstring& text);
// The same, telling whether the text changed.
bool ApplyContentRule(const ContentRule& rule, bool fileExists, TargetFile& file, std::wstring& text, bool& changed);

}  // namespace linemender
