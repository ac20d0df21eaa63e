// What a stand-in session received: its log lines with an action's prefix taken off, so tests
// compare the library's own text, the warnings and errors, and the progress messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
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

// The bar as the installer moves it: each action data message by the ticks of the action info
// before it, each progress report by its own; and the paths the action data named, in order.
struct BarMovement {
    std::int64_t moved = 0;
    std::int64_t perName = 0;  // of the last action info
    std::vector<std::wstring> named;
    std::size_t others = 0;  // progress records neither action info nor report
};

inline BarMovement BarMovementOf(const std::vector<standin::CapturedMessage>& messages) {
    BarMovement bar;
    for (const standin::CapturedMessage& message : messages) {
        if (message.type == INSTALLMESSAGE_ACTIONDATA) {
            bar.named.push_back(std::get<std::wstring>(message.fields.at(1)));
            bar.moved += bar.perName;
        } else if (message.type != INSTALLMESSAGE_PROGRESS) {
            continue;
        } else if (message.fields.at(1) == standin::FieldValue(1)) {
            bar.perName = std::get<int>(message.fields.at(2));
        } else if (message.fields.at(1) == standin::FieldValue(2)) {
            bar.moved += std::get<int>(message.fields.at(2));
        } else {
            ++bar.others;
        }
    }
    return bar;
}

}  // namespace linemender::testing
