// Small text rules shared by the whole library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linemender {

// Decimal text to number: leading blanks skipped, an optional sign, digits up to the first
// non-digit, read as a signed 32-bit value (wrapping as the 32-bit arithmetic does); no digits give 0.
std::int32_t ParseDecimal(std::wstring_view text);

// An empty text gives no pieces; otherwise the pieces between separators, in order, empty pieces
// and an empty last piece included.
std::vector<std::wstring> SplitText(std::wstring_view text, wchar_t separator);

// Signed and unsigned decimal text of a 32-bit value.
std::wstring SignedDecimal(std::int32_t value);
std::wstring UnsignedDecimal(std::uint32_t value);

// Narrow text to wide by the thread's ANSI code page.
std::wstring WidenAnsi(std::string_view text);

}  // namespace linemender
