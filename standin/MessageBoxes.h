// Stands in for Windows in the host build.
// Internal to the stand-in: message boxes are put back with the system messages.
#pragma once

namespace standin::detail {

void ResetBoxes();

}  // namespace standin::detail
