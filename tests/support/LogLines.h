// What a stand-in session received: its log lines with an action's prefix taken off, so tests
// compare the library's own text, the warnings and errors, and the progress messages.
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

inline bool IsProgressMessage(const standin::CapturedMessage& message) {
    return message.type == INSTALLMESSAGE_PROGRESS || message.type == INSTALLMESSAGE_ACTIONDATA;
}

// Warnings and errors: every message but the log lines and the progress messages, in the order
// they were sent.
inline std::vector<standin::CapturedMessage> ReportedMessages(MSIHANDLE session) {
    std::vector<standin::CapturedMessage> reported;
    for (const standin::CapturedMessage& message : standin::Messages(session)) {
        if (message.type != INSTALLMESSAGE_INFO && !IsProgressMessage(message)) reported.push_back(message);
    }
    return reported;
}

// The progress and action data messages, in the order they were sent.
inline std::vector<standin::CapturedMessage> ProgressMessages(MSIHANDLE session) {
    std::vector<standin::CapturedMessage> progress;
    for (const standin::CapturedMessage& message : standin::Messages(session)) {
        if (IsProgressMessage(message)) progress.push_back(message);
    }
    return progress;
}

}  // namespace linemender::testing
