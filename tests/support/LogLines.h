// The installation log's lines of a stand-in session with an action's prefix taken off, so tests
// compare the library's own text. Lines without the prefix are kept whole, so a comparison shows them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standin/control.h"

namespace linemender::testing {

inline std::vector<std::wstring> LogLinesWithout(MSIHANDLE session, std::wstring_view prefix) {
    std::vector<std::wstring> lines;
    for (const std::wstring& line : standin::LogLines(session)) {
        lines.push_back(line.starts_with(prefix) ? line.substr(prefix.size()) : line);
    }
    return lines;
}

}  // namespace linemender::testing
