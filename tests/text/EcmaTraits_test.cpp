/*
 * Compares the character traits handed to the regex engine with the standard library's, unit by
 * unit. The fixture holds one object of each kind, and most tests look up a class by name in the
 * traits and then walk the 16-bit range asking both sides the same question. Where the two are
 * meant to differ, as for the \s escape, the expected units are listed in the test instead. The
 * remaining tests cover digit values, collating names, and capital or unknown class names.
 */
#include "text/EcmaTraits.h"

#include <gtest/gtest.h>

#include <locale>
#include <regex>
#include <string>

namespace linemender {
namespace {

// Every UTF-16 unit, classified and folded as std::regex_traits<wchar_t> does in the "C" locale,
// which is what std::wregex gave the rules; the same table serves both builds.
class EcmaTraitsTest : public ::testing::Test {
protected:
    // A new std::regex_traits takes the global locale; fixing the classic one keeps the expected
    // values the same whatever the process has set.
    void SetUp() override { standard_.imbue(std::locale::classic()); }

    std::regex_traits<wchar_t> standard_;
    EcmaTraits ours_;
};

TEST_F(EcmaTraitsTest, CaseFoldingMatchesTheClassicLocaleForEveryUnit) {
    // The counter is wider than 16 bits because a 16-bit one would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        const wchar_t c = static_cast<wchar_t>(unit);
        ASSERT_EQ(ours_.translate_nocase(c), standard_.translate_nocase(c)) << std::hex << unit;
        ASSERT_EQ(EcmaTraits::FoldCase(c), ours_.translate_nocase(c)) << std::hex << unit;
        ASSERT_EQ(ours_.translate(c), c);
    }
}

TEST_F(EcmaTraitsTest, ClassesMatchTheClassicLocaleForEveryUnit) {
    const std::wstring names[] = {L"alnum", L"alpha", L"blank", L"cntrl", L"digit",  L"graph", L"lower",
                                  L"print", L"punct", L"space", L"upper", L"xdigit", L"d",     L"w"};
    for (const std::wstring& name : names) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        const auto theirs = standard_.lookup_classname(name.begin(), name.end());
        const auto mine = ours_.lookup_classname(name.data(), name.data() + name.size());
        // Zero is the answer for an unknown name, so a class missing from the table stops here
        // rather than at some later unit.
        ASSERT_NE(mine, 0u);
        for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
            const wchar_t c = static_cast<wchar_t>(unit);
            // The two masks belong to different traits and need not be equal; just the yes or no
            // for each unit is compared.
            ASSERT_EQ(ours_.isctype(c, mine), standard_.isctype(c, theirs)) << std::hex << unit;
        }
    }
}

// \s is ECMAScript's WhiteSpace and LineTerminator, beyond ASCII too; [:space:] stays ASCII.
TEST_F(EcmaTraitsTest, SpaceEscapeIsEcmaScriptWhiteSpaceAndLineTerminators) {
    const std::wstring spaces = L"\t\n\v\f\r \xA0\x1680\x2000\x2001\x2002\x2003\x2004\x2005\x2006\x2007\x2008\x2009"
                                L"\x200A\x2028\x2029\x202F\x205F\x3000\xFEFF";
    const wchar_t s = L's';
    const auto escape = ours_.lookup_classname(&s, &s + 1);
    const std::wstring name = L"space";
    const auto posix = ours_.lookup_classname(name.data(), name.data() + name.size());
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        const wchar_t c = static_cast<wchar_t>(unit);
        ASSERT_EQ(ours_.isctype(c, escape), spaces.find(c) != std::wstring::npos) << std::hex << unit;
        // Below 0x80 the list holds six units: tab, line feed, vertical tab, form feed, carriage
        // return and space.
        ASSERT_EQ(ours_.isctype(c, posix), unit < 0x80 && spaces.find(c) != std::wstring::npos) << std::hex << unit;
    }
}

TEST_F(EcmaTraitsTest, WordUnitsAreTheWordClass) {
    const wchar_t w = L'w';
    const auto word = ours_.lookup_classname(&w, &w + 1);
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        const wchar_t c = static_cast<wchar_t>(unit);
        ASSERT_EQ(EcmaTraits::IsWordUnit(c), ours_.isctype(c, word)) << std::hex << unit;
    }
}

TEST_F(EcmaTraitsTest, CapitalEscapeLettersNameTheClassTheCompilerNegates) {
    // Each pair is read as two one-letter ranges, so "d" and "D" must give the same mask; the
    // lookup itself does not negate.
    for (const wchar_t* pair : {L"dD", L"sS", L"wW"}) {
        EXPECT_EQ(ours_.lookup_classname(pair, pair + 1), ours_.lookup_classname(pair + 1, pair + 2));
    }
    // The name begins with "alpha", so a lookup that settled for a known prefix would be caught.
    const std::wstring unknown = L"alphabet";
    EXPECT_EQ(ours_.lookup_classname(unknown.data(), unknown.data() + unknown.size()), 0u);
}

TEST_F(EcmaTraitsTest, DigitValuesMatchTheStandardTraits) {
    for (const int radix : {8, 10, 16}) {
        // Units that are no digit in the radix count too: "8" in radix 8 has to give -1 on both
        // sides.
        for (unsigned unit = 0; unit < 0x200; ++unit) {
            const wchar_t c = static_cast<wchar_t>(unit);
            ASSERT_EQ(ours_.value(c, radix), standard_.value(c, radix)) << radix << " " << std::hex << unit;
        }
    }
}

TEST_F(EcmaTraitsTest, CollatingNamesGiveSingleUnits) {
    // Names go in as a pointer range, and an empty string coming back means that no element has
    // that name.
    const auto lookup = [this](const std::wstring& name) {
        return ours_.lookup_collatename(name.data(), name.data() + name.size());
    };
    EXPECT_EQ(lookup(L"hyphen"), L"-");
    EXPECT_EQ(lookup(L"tab"), L"\t");
    EXPECT_EQ(lookup(L"\xE9"), L"\xE9");
    EXPECT_EQ(lookup(L"ch"), L"");  // no sequence collates as one unit
    EXPECT_EQ(lookup(L"nosuch"), L"");
}

}  // namespace
}  // namespace linemender
