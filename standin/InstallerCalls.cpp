// Stands in for Windows in the host build.
// The installer calls counted by where they run (control.h).
#include <string_view>

#include "standin/control.h"

namespace standin {
namespace {

bool IsInstallerCall(std::string_view function) {
    return function.starts_with("Msi");
}

bool RunsInTheAction(std::string_view function) {
    return function == "MsiCreateRecord" || function.starts_with("MsiRecord") || function == "MsiCloseHandle";
}

}  // namespace

InstallerCalls InstallerCallCounts() {
    InstallerCalls calls;
    for (const auto& [function, count] : CallCounts()) {
        if (!IsInstallerCall(function)) continue;
        (RunsInTheAction(function) ? calls.local : calls.roundTrips)[function] = count;
    }
    return calls;
}

}  // namespace standin
