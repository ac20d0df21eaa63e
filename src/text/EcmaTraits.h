// The regular-expression traits of the find-and-replace engine: classes and case folding of the
// classic "C" locale, but \s as ECMAScript reads it, decided for each UTF-16 unit alone. They are our own so that both builds
// match alike, whatever the width of wchar_t and whatever the machine's locale.
#pragma once

#include <boost/regex/config.hpp>

// Matching must never recurse on the machine stack (a Windows thread has 1 MB): the C++11 engine
// is non-recursive and throws when its own heap stack or its state budget runs out.
#if defined(BOOST_REGEX_RECURSIVE) || defined(BOOST_REGEX_CXX03)
#error "Boost.Regex must use its non-recursive matcher"
#endif

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/AsciiText.h"

namespace linemender {

// Class bits of EcmaTraits; a class name maps to one or more of them.
namespace EcmaClass {
constexpr std::uint32_t Space = 1u << 0;
constexpr std::uint32_t Print = 1u << 1;
constexpr std::uint32_t Control = 1u << 2;
constexpr std::uint32_t Upper = 1u << 3;
constexpr std::uint32_t Lower = 1u << 4;
constexpr std::uint32_t Digit = 1u << 5;
constexpr std::uint32_t Punct = 1u << 6;
constexpr std::uint32_t HexDigit = 1u << 7;
constexpr std::uint32_t Blank = 1u << 8;
constexpr std::uint32_t Underscore = 1u << 9;
// ECMAScript's \s: its WhiteSpace and LineTerminator units, beyond ASCII too. [:space:] stays the
// "C" locale's, as std::regex reads it.
constexpr std::uint32_t EcmaSpace = 1u << 10;
constexpr std::uint32_t Alpha = Upper | Lower;
constexpr std::uint32_t Alnum = Alpha | Digit;
constexpr std::uint32_t Graph = Alnum | Punct;
constexpr std::uint32_t Word = Alnum | Underscore;

// The classes of an ASCII unit in the "C" locale.
constexpr std::uint32_t ClassesOf(unsigned c) {
    std::uint32_t classes = 0;
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) classes |= Space | EcmaSpace;
    if (c == 0x09 || c == 0x20) classes |= Blank;
    if (c < 0x20 || c == 0x7F) classes |= Control;
    if (c >= 0x20 && c < 0x7F) classes |= Print;
    const auto unit = static_cast<wchar_t>(c);
    if (IsAsciiLetter(unit)) classes |= AsciiLower(unit) == unit ? Lower : Upper;
    if (IsDecimalDigit(unit)) classes |= Digit;
    if (HexDigitValue(unit) >= 0) classes |= HexDigit;
    if (c > 0x20 && c < 0x7F && (classes & Alnum) == 0) classes |= Punct;
    if (c == '_') classes |= Underscore;
    return classes;
}

constexpr std::array<std::uint32_t, 128> MakeAsciiTable() {
    std::array<std::uint32_t, 128> table{};
    for (unsigned c = 0; c < table.size(); ++c) table[c] = ClassesOf(c);
    return table;
}

// Units from 128 on belong to no class but EcmaSpace.
inline constexpr std::array<std::uint32_t, 128> AsciiTable = MakeAsciiTable();

// The units from 128 on that ECMAScript's \s matches: no-break space, ogham space mark, the spaces
// from en quad to hair space, line and paragraph separators, narrow no-break space, medium
// mathematical space, ideographic space and the byte order mark.
constexpr bool IsEcmaSpaceBeyondAscii(std::uint32_t c) {
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}
}  // namespace EcmaClass

// Raised from inside a search, or between searches, when a rule outlasts its budget; the rule
// then fails like one whose match grew too complex.
struct RuleOutOfTime : std::runtime_error {
    RuleOutOfTime() : std::runtime_error("rule out of time") {}
};

class EcmaTraits {
public:
    using char_type = wchar_t;
    using size_type = std::size_t;
    using string_type = std::wstring;
    struct locale_type {};
    using char_class_type = std::uint32_t;

    // The one case rule of the engine, shared with the literal search: A to Z fold to a to z,
    // every other unit is its own case (as std::regex_traits<wchar_t> in the "C" locale).
    static constexpr wchar_t FoldCase(wchar_t c) { return AsciiLower(c); }
    // The units of \w, and so of \b: A to Z, a to z, 0 to 9 and the low line.
    static constexpr bool IsWordUnit(wchar_t c) { return IsAsciiLetter(c) || IsDecimalDigit(c) || c == L'_'; }

    EcmaTraits() = default;
    EcmaTraits(const EcmaTraits&) = delete;
    EcmaTraits& operator=(const EcmaTraits&) = delete;

    // The matcher compares units through translate, so it is where a long search is watched: Boost
    // bounds one search only by a count of steps that grows with the text times the square of
    // the pattern, uncapped where ptrdiff_t has 64 bits, which took minutes there. Every so many
    // units compared, the clock is read against the deadline the rule set, if any. A regex is
    // watched by one rule at a time, on one thread.
    void WatchDeadline(const std::chrono::steady_clock::time_point* deadline) const { deadline_ = deadline; }

    static size_type length(const char_type* p) { return std::char_traits<wchar_t>::length(p); }
    wchar_t translate(wchar_t c) const {
        CountStep();
        return c;
    }
    wchar_t translate_nocase(wchar_t c) const {
        CountStep();
        return FoldCase(c);
    }
    // Ranges compare code units: no collation.
    string_type transform(const wchar_t* first, const wchar_t* last) const;
    string_type transform_primary(const wchar_t* first, const wchar_t* last) const;
    char_class_type lookup_classname(const wchar_t* first, const wchar_t* last) const;
    string_type lookup_collatename(const wchar_t* first, const wchar_t* last) const;
    bool isctype(wchar_t c, char_class_type classes) const {
        const auto unit = static_cast<std::uint32_t>(c);
        if (unit < EcmaClass::AsciiTable.size()) return (EcmaClass::AsciiTable[unit] & classes) != 0;
        return (classes & EcmaClass::EcmaSpace) != 0 && EcmaClass::IsEcmaSpaceBeyondAscii(unit);
    }
    int value(wchar_t c, int radix) const;
    locale_type imbue(locale_type locale) { return locale; }
    locale_type getloc() const { return locale_type(); }

private:
    // A clock reading costs a few dozen units compared; this keeps it far below one in a thousand.
    static constexpr std::uint32_t kStepsBetweenReadings = 1u << 16;

    void CountStep() const {
        if (--stepsLeft_ == 0) [[unlikely]]
            ReadClock();
    }
    // Throws RuleOutOfTime once the deadline has passed.
    void ReadClock() const;

    mutable std::uint32_t stepsLeft_ = kStepsBetweenReadings;
    mutable const std::chrono::steady_clock::time_point* deadline_ = nullptr;
};

}  // namespace linemender
