// UTF-8 for the command line, the console and JSON; wide text everywhere else.
#pragma once

#include <string>

namespace linemender::check {

// Through the platform's conversions; a unit that is no character becomes U+FFFD.
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

}  // namespace linemender::check
