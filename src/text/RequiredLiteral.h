// The literal every match of an ECMAScript pattern must contain, when the pattern shows one
// plainly: a run of units at its top level, each a unit standing for itself with no repeat after
// it, in a pattern without an alternation at its top level. A text without that run holds no
// match, so the expression need not read it.
//
// A group of plain alternatives at the very start tells, in the same way, the texts every match
// begins with. The reading is deliberately narrow: a group, a class, an escape of a letter or digit and every
// repeat end the run; Boost's own groups ("(?i)", "(?#", ...), "\k", a class holding "[" and a
// brace that opens no repeat give no literal at all. When unsure, there is none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace linemender {

struct RequiredLiteral {
    std::wstring Text;    // empty: the pattern shows no literal every match holds
    bool Prefix = false;  // every match begins with it: the pattern starts with the run
    // Where the pattern starts with a group of plain alternatives, "(Server|Host)" or
    // "(?:a|bc)", with no repeat after it: every match begins with one of them.
    std::vector<std::wstring> FirstOf;
};

RequiredLiteral FindRequiredLiteral(std::wstring_view pattern);

}  // namespace linemender
