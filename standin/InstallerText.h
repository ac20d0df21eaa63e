// Stands in for Windows in the host build.
// The installer's sized-string protocol, shared by every call that answers text into a buffer.
#pragma once

#include <string_view>

#include "standin/hostapi.h"

namespace standin::detail {

// *length in: the buffer's size in characters, terminator included. When the text and its NUL fit,
// they are copied and *length becomes the text's length. Otherwise what fits is copied and
// terminated, *length becomes the text's length and the answer is ERROR_MORE_DATA. A null buffer
// only asks for the length.
UINT CopySizedString(std::wstring_view text, LPWSTR buffer, LPDWORD length);

}  // namespace standin::detail
