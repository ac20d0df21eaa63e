// The regular-expression route of a rule: the matches of ECMAScript's global replace, found with
// the help of a literal every match holds, and the text edited in its own buffer.
//
// A big file's text is most of the memory an edit has, so the edit makes no second one: the
// matches are found first, each recorded in a few bytes (where it lies, and its expansion kept
// whole or, made only of the match, its groups and literals, made again from the match), and the
// text is then rebuilt in place (units moving towards the front from the front, towards the back
// from the back) within the room its buffer has. The records may take an eighth of the text's
// memory and the growth an eighth of its length, so the edit stays within two and a half times
// the text's own memory (for an ASCII file read into two-byte units, the file). Only when the
// records would take more (a match in every few units) or the text would outgrow its buffer is
// the result built beside it.
#pragma once

#include <chrono>
#include <span>
#include <string>

#include "text/EcmaFormat.h"
#include "text/EcmaRegex.h"
#include "text/LiteralSearch.h"

namespace linemender {

struct RegexRoute {
    const EcmaRegex* Regex = nullptr;
    // A literal every match holds (RequiredLiteral.h), or none: a text without it has no match.
    const LiteralSearch* Required = nullptr;
    // The literals every match begins with one of, or none: only the places they occur are tried.
    std::span<const LiteralSearch> Starts;
};

// What the edit did: how many matches it replaced, whether the text now differs.
struct RegexEditCount {
    std::size_t Matches = 0;
    bool Changed = false;
};

// The smallest room for the records of the matches: a small text may always be edited in place.
inline constexpr std::size_t kMinimumEditRecordBytes = 4096;

// Replaces the matches in text (the first only, with firstOnly). Throws, with text untouched,
// RuleOutOfTime past the budget, boost::regex_error for a match too complex, std::bad_alloc and
// std::length_error for a result beyond memory.
RegexEditCount EditByRegex(const RegexRoute& route, const EcmaFormat& format, bool firstOnly, std::wstring& text,
                           std::chrono::milliseconds budget);

}  // namespace linemender
