// Stands in for Windows in the host build.
// The installation log as the installer writes it for a session: its own lines for property
// changes, actions and script operations, and the text of every message, with what it hides
// written as ten asterisks.
#pragma once

#include <string>

namespace standin::detail {

struct Session;

// How the installer's log shows a value it keeps out of the log.
inline constexpr wchar_t kHiddenValue[] = L"**********";

// Listed in the session's MsiHiddenProperties (';'-separated names, compared exactly) now.
bool IsHiddenProperty(const Session& session, const std::wstring& name);

// The PROPERTY CHANGE line of a property going from one value to another (empty: not set);
// nothing when the value stays the same.
void LogPropertyChange(Session& session, const std::wstring& name, const std::wstring& before,
                       const std::wstring& after);

void LogLine(Session& session, std::wstring line);

}  // namespace standin::detail
