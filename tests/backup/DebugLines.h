// Debug lines of the backup code as the installation log receives them, with the action prefix
// taken off so tests compare the library's own text.
#pragma once

#include <string>
#include <vector>

#include "session/SessionLogger.h"
#include "standin/control.h"
#include "support/HostFixture.h"
#include "support/LogLines.h"

namespace linemender::testing {

class DebugLogTest : public HostTest {
protected:
    static constexpr wchar_t Prefix[] = L"QZ_LinemenderRollback: ";

    void SetUp() override {
        HostTest::SetUp();
        session_ = standin::CreateSession();
    }

    // Attaches the logger as an action does; with debug on, the switch atom exists first.
    void AttachLogger(bool debugOn) {
        if (debugOn) standin::AddGlobalAtom(L"QZ_DebugLog");
        SessionLogger::Instance().Attach(session_, L"QZ_LinemenderRollback");
    }

    std::vector<std::wstring> DebugLines() const { return LogLinesWithout(session_, Prefix); }

    MSIHANDLE session_ = 0;
};

}  // namespace linemender::testing
