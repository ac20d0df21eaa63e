// Counted text between the bytes of a code page and wide text. Zero bytes are carried as U+0000;
// a conversion the platform refuses for non-empty data is a failure, never an empty text. Each
// conversion is one pass, its output sized by a bound rather than by a call that only measures:
// decoding is one call, encoding one call per piece of text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/winapi.h"

namespace linemender {

// How many units of text one encoding call converts.
constexpr std::size_t kConversionPieceUnits = 64 * 1024;

// The text of the bytes; text keeps its capacity, so a caller may size it beforehand.
bool DecodeCodePage(UINT codePage, std::string_view bytes, std::wstring& text);
bool EncodeCodePage(UINT codePage, std::wstring_view text, std::string& bytes);

// The text in the system's ANSI code page, or false when a character has no bytes there: no
// default character and no look-alike stands in for it.
bool EncodeAnsiExactly(std::wstring_view text, std::string& bytes);

// Whether EncodeAnsiExactly gives exactly these bytes for the text: the check that decoding them
// lost nothing, made piece by piece without a second copy of them.
bool AnsiGivesBack(std::wstring_view text, std::string_view bytes);

}  // namespace linemender
