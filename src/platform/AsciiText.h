// ASCII rules for single UTF-16 units, the same whatever the locale or code page: letters and
// their case, decimal and hexadecimal digits. Every unit beyond ASCII is no letter and no digit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace linemender {

constexpr bool IsAsciiLetter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// A to Z as a to z, and back; every other unit is its own case.
constexpr wchar_t AsciiLower(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}
constexpr wchar_t AsciiUpper(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - (L'a' - L'A')) : c;
}

constexpr bool IsDecimalDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// The value of a hexadecimal digit, in either case; -1 for any other unit.
constexpr int HexDigitValue(wchar_t c) {
    if (IsDecimalDigit(c)) return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// The hexadecimal digits of the value: at least minDigits of them (zeros in front), in capitals
// or not.
std::wstring HexText(std::uint32_t value, std::size_t minDigits, bool upper);

}  // namespace linemender
