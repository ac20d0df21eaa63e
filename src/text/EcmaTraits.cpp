#include "text/EcmaTraits.h"

#include <string_view>

#include <boost/regex/v5/regex_traits_defaults.hpp>

namespace linemender {

namespace {

struct ClassName {
    std::wstring_view name;
    std::uint32_t classes;
};

// The names std::regex_traits knows, with their meaning in the "C" locale. The single letters
// come from \d, \s and \w, with ECMAScript's meaning (\s goes beyond ASCII); their capitals from
// \D, \S and \W, which the compiler negates itself.
constexpr ClassName ClassNames[] = {
    {L"alnum", EcmaClass::Alnum},   {L"alpha", EcmaClass::Alpha}, {L"blank", EcmaClass::Blank},
    {L"cntrl", EcmaClass::Control}, {L"digit", EcmaClass::Digit}, {L"graph", EcmaClass::Graph},
    {L"lower", EcmaClass::Lower},   {L"print", EcmaClass::Print}, {L"punct", EcmaClass::Punct},
    {L"space", EcmaClass::Space},   {L"upper", EcmaClass::Upper}, {L"xdigit", EcmaClass::HexDigit},
    {L"d", EcmaClass::Digit},       {L"s", EcmaClass::EcmaSpace}, {L"w", EcmaClass::Word},
    {L"D", EcmaClass::Digit},       {L"S", EcmaClass::EcmaSpace}, {L"W", EcmaClass::Word},
};

}  // namespace

void EcmaTraits::ReadClock() const {
    stepsLeft_ = kStepsBetweenReadings;
    if (deadline_ != nullptr && std::chrono::steady_clock::now() >= *deadline_) throw RuleOutOfTime();
}

EcmaTraits::string_type EcmaTraits::transform(const wchar_t* first, const wchar_t* last) const {
    return string_type(first, last);
}

EcmaTraits::string_type EcmaTraits::transform_primary(const wchar_t* first, const wchar_t* last) const {
    string_type key(first, last);
    for (wchar_t& c : key) c = FoldCase(c);
    return key;
}

EcmaTraits::char_class_type EcmaTraits::lookup_classname(const wchar_t* first, const wchar_t* last) const {
    const std::wstring_view name(first, static_cast<std::size_t>(last - first));
    for (const ClassName& entry : ClassNames) {
        if (entry.name == name) return entry.classes;
    }
    return 0;
}

EcmaTraits::string_type EcmaTraits::lookup_collatename(const wchar_t* first, const wchar_t* last) const {
    if (last - first == 1) return string_type(first, last);
    // The POSIX names of single units ("hyphen", "tab"); no unit sequence collates as one.
    std::string name;
    for (const wchar_t* c = first; c != last; ++c) {
        if (*c <= 0 || *c >= 0x80) return string_type();
        name += static_cast<char>(*c);
    }
    const std::string unit = boost::BOOST_REGEX_DETAIL_NS::lookup_default_collate_name(name);
    if (unit.size() != 1) return string_type();
    return string_type(1, static_cast<wchar_t>(static_cast<unsigned char>(unit.front())));
}

int EcmaTraits::value(wchar_t c, int radix) const {
    const int digit = HexDigitValue(c);
    return digit < radix ? digit : -1;
}

}  // namespace linemender
