#include "driver/Failures.h"

#include <exception>
#include <new>

#include "session/ErrorReport.h"
#include "session/SessionLogger.h"

namespace linemender {

std::optional<Exception> CaughtFailure(std::uint32_t line) noexcept {
    try {
        try {
            throw;
        } catch (const Exception& error) {
            return error;
        } catch (const FailureCode& failure) {
            return Exception(kTxtManagerModule, line, failure);
        } catch (const std::bad_alloc&) {
            // Running out of memory is the string support's failure code, reported like the others.
            return Exception(kTxtManagerModule, line, FailureCode{E_OUTOFMEMORY});
        } catch (const ComError& error) {
            return Exception(kTxtManagerModule, line, error);
        } catch (const std::exception& error) {
            DebugLog(error.what());
        } catch (...) {
            DebugLog("Unknown exception !");
        }
    } catch (...) {
        // A failure while telling of a failure must not reach the installer: the operation's
        // false result still fails the file or the action.
    }
    return std::nullopt;
}

void ReportFailure(MSIHANDLE session, const Exception& error) noexcept {
    try {
        error.Log();
        ReportError(error, session);
    } catch (...) {
        // As above: the failure is told by the result of the operation that failed.
    }
}

void HandleCaughtFailure(MSIHANDLE session, std::uint32_t line) noexcept {
    if (const std::optional<Exception> error = CaughtFailure(line)) ReportFailure(session, *error);
}

}  // namespace linemender
