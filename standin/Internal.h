// Stands in for Windows in the host build.
// Shared internals of the stand-in platform. Not for library code, not for tests.
#pragma once

#include <string_view>

#include "standin/hostapi.h"

namespace standin::detail {

// Every stand-in call that can fail asks this first, with its own name and its subject (see
// control.h). It counts the call and answers true when an injected fault makes it fail; error is
// then the fault's code, or 0 when the caller should use its natural failure code.
bool ShouldFail(const char* function, std::wstring_view subject, DWORD& error);
inline bool ShouldFail(const char* function, std::wstring_view subject = {}) {
    DWORD ignored = 0;
    return ShouldFail(function, subject, ignored);
}

// Fails the call when a fault says so: sets the last error (the fault's code or the natural one)
// and answers true.
bool FailWithLastError(const char* function, std::wstring_view subject, DWORD naturalError);

// Each part of the stand-in puts itself back to its first state.
void ResetFaults();
void ResetInstaller();
void ResetFiles();
void ResetRegistry();
void ResetAtoms();
void ResetModules();
void ResetMessages();
void ResetConversions();

}  // namespace standin::detail
