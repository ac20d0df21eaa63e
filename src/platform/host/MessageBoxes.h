// Internal to the stand-in: message boxes are put back with the system messages.
#pragma once

namespace host::detail {

void ResetBoxes();

}  // namespace host::detail
