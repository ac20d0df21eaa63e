// The find-and-replace engine: one update rule turned into an edit of a file's whole text.
//
// What escapes: nothing but std::bad_alloc. A malformed pattern, a match the regular-expression
// engine gives up on as too complex (it throws rather than recurse or run on), and a result longer
// than a string can hold all fail the rule, with the text untouched.
#pragma once

#include <string>
#include <string_view>

#include "model/UpdateModel.h"
#include "text/CompiledRule.h"

namespace linemender {

// The find text with each of ^ $ \ . * + ? ( ) [ ] { } | behind a backslash; a NUL stays as it is.
std::wstring EscapePattern(std::wstring_view text);
// The replacement with each "$" doubled, so that its expansion is the text itself.
std::wstring EscapeReplacement(std::wstring_view text);

// Applies the rule to the text of one file. A ReplaceRule replaces its matches (every one, or the
// first with FirstOnly) and keeps its compiled form in its Compiled for the next file; it fails,
// with the text as it was, when it cannot be applied. A ContentRule sets, appends or leaves the
// text by whether the file exists, as fileExists says (the caller's open has told); a file it
// creates takes the rule's encoding. A ContentRule never fails, and replaces no match.
RuleResult ApplyRule(const UpdateRule& rule, bool fileExists, TargetFile& file, std::wstring& text);

}  // namespace linemender
