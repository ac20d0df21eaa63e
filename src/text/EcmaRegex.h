// Compiling an ECMAScript pattern with Boost.Regex so that it keeps its ECMAScript meaning, as
// std::wregex reads it (with std::regex's [:alpha:], [=a=] and [.hyphen.] inside classes).
//
// Boost reads patterns in its Perl syntax, which parts an ECMAScript pattern differently: letters
// Perl gives a meaning (\A \Z \z \G \K \Q \E \e \a \h \R \N \p \g \< \> and the like) are plain
// letters in ECMAScript; \uXXXX is a unit; [] matches nothing and [^] any unit; "]" right after
// "[" closes the class and any other "[" inside it is a plain unit; "." stops only at \n, \r,
// U+2028 and U+2029; \12 is group 12 when there are twelve groups; a reference to a group that
// took no part in the match, or made inside that group, matches the empty text; (?=) always
// holds. Boost also errs on its own in two places the rewriting mends: a class holding two of \D,
// \S and \W takes a unit outside all of them rather than any, and the search skips starts after
// a lazy repeat of one unit with an upper bound (a{0,2}?\b in "aaaa"). So the pattern is
// rewritten first, in Boost's syntax with those meanings spelled out, and compiled with
// ECMAScript | no_mod_m | no_mod_s (^ and $ only at the ends of the text), plus icase when asked.
//
// Three ECMAScript rules are beyond a rewriting: a repeated group does not forget its captures at
// each new iteration, as std::wregex does not either; where the body of a repeated group can
// match the empty text, Boost, ECMAScript and std::wregex each take or refuse an iteration that
// matched nothing in their own way, which can change what the group captures and where the
// match ends; and a group inside a lookahead or lookbehind that held keeps what it captured when
// the match goes on another way from before it. A lookbehind must have a length Boost can work
// out (no repeat of varying count, alternatives of one length), where ECMAScript matches any
// backwards.
//
// Boost measures a lookbehind by recursing into every path through its alternatives, so one with
// more than a thousand paths is refused; Boost's layout mode (?x) is refused too, since it would
// read spaces and "#" otherwise than the rewriting does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/regex.hpp>

#include "text/EcmaFormat.h"
#include "text/EcmaTraits.h"

namespace linemender {

using EcmaRegex = boost::basic_regex<wchar_t, EcmaTraits>;

// The 14 syntax characters of a pattern: ^ $ \ . * + ? ( ) [ ] { } |. A pattern without any of
// them matches exactly its own text.
constexpr bool IsSyntaxCharacter(wchar_t c) {
    switch (c) {
        case L'^':
        case L'$':
        case L'\\':
        case L'.':
        case L'*':
        case L'+':
        case L'?':
        case L'(':
        case L')':
        case L'[':
        case L']':
        case L'{':
        case L'}':
        case L'|':
            return true;
        default:
            return false;
    }
}

// A pattern rewritten in Boost's syntax, and the numbers of its named groups: Boost sees them as
// plain groups, and \k<name> as a reference by number.
struct TranslatedPattern {
    std::wstring text;
    GroupNumbers namedGroups;
};

// The pattern in Boost's syntax with its ECMAScript meaning; nullopt when ECMAScript refuses the
// pattern in a way the rewriting sees (an unclosed class, a reversed or class-bounded range, a
// reference to a group that does not exist, a malformed or repeated group name, a trailing
// backslash, \0 before a digit), and for a lookbehind with too many paths or the layout mode.
std::optional<TranslatedPattern> TranslateEcmaPattern(std::wstring_view pattern);

// nullopt for a malformed pattern, with why in refusal when one is given: Boost's own message, or
// what ECMAScript refuses. The named groups' numbers go to namedGroups when one is given, for the
// replacement's $<name>. Throws nothing but std::bad_alloc.
std::optional<EcmaRegex> CompileEcmaRegex(std::wstring_view pattern, bool ignoreCase, std::wstring* refusal = nullptr,
                                          GroupNumbers* namedGroups = nullptr);

}  // namespace linemender
