// How the driver tells of a failure: the error it is reported as, logged and shown through the
// installer. The driver catches what it raises, and the entry-point bracket what escapes
// elsewhere, both through these.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/winapi.h"
#include "session/Exception.h"

namespace linemender {

// The module every error of the library names in its error line.
inline constexpr wchar_t kTxtManagerModule[] = L"..\\src\\TxtManager";

// The error the failure being caught is reported as, by its kind, as coming from that line (or
// id); nothing for a failure that only the debug log tells, which is logged now. Called only from
// inside a catch block; never raises.
std::optional<Exception> CaughtFailure(std::uint32_t line) noexcept;

// Logs the error and reports it to the installer; never raises.
void ReportFailure(MSIHANDLE session, const Exception& error) noexcept;

// Logs and reports the failure being caught, by its kind, as coming from that line (or id). Called
// only from inside a catch block; never raises.
void HandleCaughtFailure(MSIHANDLE session, std::uint32_t line) noexcept;

}  // namespace linemender
