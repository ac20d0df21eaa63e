#include "actions/EntryPoint.h"

#include "driver/TxtManager.h"
#include "platform/RedirectionGuard.h"
#include "session/SessionLogger.h"

namespace linemender {

UINT RunEntryPoint(MSIHANDLE session, const EntryFrame& frame, EntrySteps steps) noexcept {
    try {
        if (frame.ActionName != nullptr) SessionLogger::Instance().Attach(session, frame.ActionName);
        // Ends with the try block, so redirection is back on before a failure is reported.
        RedirectionGuard guard;
        if (frame.RedirectionOff) guard.Engage();
        return steps(session);
    } catch (...) {
        HandleCaughtFailure(session, frame.FailureId);
        return frame.FailureResult;
    }
}

}  // namespace linemender
