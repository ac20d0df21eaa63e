// Counted text between the bytes of a code page and wide text. Zero bytes are carried as U+0000;
// a conversion the platform refuses for non-empty data is a failure, never an empty text.
#pragma once

#include <string>
#include <string_view>

#include "platform/winapi.h"

namespace linemender {

bool DecodeCodePage(UINT codePage, std::string_view bytes, std::wstring& text);
bool EncodeCodePage(UINT codePage, std::wstring_view text, std::string& bytes);

// The text in the system's ANSI code page, or false when a character has no bytes there: no
// default character and no look-alike stands in for it.
bool EncodeAnsiExactly(std::wstring_view text, std::string& bytes);

}  // namespace linemender
