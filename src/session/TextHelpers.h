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

// Wide text to UTF-8 and back, for text that leaves or enters through a console, a command line or
// JSON: a unit that is no character (an unpaired surrogate, a byte that begins no sequence)
// becomes U+FFFD. Empty when the platform refuses.
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

}  // namespace linemender
