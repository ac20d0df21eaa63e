// Stands in for Windows in the host build.
// The calling thread's last error, as every failing stand-in call leaves it.
#include "standin/hostapi.h"

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() {
    return lastError;
}

void SetLastError(DWORD dwErrCode) {
    lastError = dwErrCode;
}
