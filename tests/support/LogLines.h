// What a stand-in session received: its log lines with an action's prefix taken off, so tests
// compare the library's own text, and the messages that are not log lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standin/control.h"

namespace linemender::testing {

// Lines without the prefix are kept whole, so a comparison shows them.
inline std::vector<std::wstring> LogLinesWithout(MSIHANDLE session, std::wstring_view prefix) {
    std::vector<std::wstring> lines;
    for (const std::wstring& line : standin::LogLines(session)) {
        lines.push_back(line.starts_with(prefix) ? line.substr(prefix.size()) : line);
    }
    return lines;
}

// Warnings and errors: every message but the log lines, in the order they were sent.
inline std::vector<standin::CapturedMessage> ReportedMessages(MSIHANDLE session) {
    std::vector<standin::CapturedMessage> reported;
    for (const standin::CapturedMessage& message : standin::Messages(session)) {
        if (message.type != INSTALLMESSAGE_INFO) reported.push_back(message);
    }
    return reported;
}

}  // namespace linemender::testing
