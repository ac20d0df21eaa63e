// Switches WOW64 file-system redirection off for the calling thread and back on, so that a 32-bit
// action reaches the system folder at the paths the package names. The two system functions are
// looked up once per process; where they do not exist the guard has no effect.
#pragma once

#include "platform/winapi.h"

namespace linemender {

class RedirectionGuard {
public:
    RedirectionGuard() = default;
    // Every way out of an entry point switches redirection back.
    ~RedirectionGuard() { Release(); }

    RedirectionGuard(const RedirectionGuard&) = delete;
    RedirectionGuard& operator=(const RedirectionGuard&) = delete;

    void Engage();
    // Does nothing unless Engage switched redirection off.
    void Release();

    bool IsEngaged() const { return engaged_; }

private:
    PVOID savedState_ = nullptr;
    bool engaged_ = false;
};

// Frees the module held for the looked-up functions and forgets them, leaving the state of a
// freshly loaded library: the next guard looks them up again. Called when the library unloads.
void ReleaseRedirectionLookup();

}  // namespace linemender
