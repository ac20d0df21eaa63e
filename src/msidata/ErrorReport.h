// Showing the library's errors to the user through the installer: the Error table's templates.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winapi.h"
#include "session/Exception.h"

namespace linemender {

// A warning or error message when deferred, a message box when immediate; never fails.
void ReportError(const Exception& error, MSIHANDLE session);

// The Message texts of the Error table rows for that number, joined; empty when there is none.
std::wstring LookupErrorTemplate(MSIHANDLE session, std::int32_t number);

}  // namespace linemender
