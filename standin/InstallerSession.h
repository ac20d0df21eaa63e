// Stands in for Windows in the host build.
// An installer session as the stand-in keeps it: properties, component states, run mode, the
// actions the package defines, what was scheduled, every message sent and the log.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "standin/control.h"

namespace standin::detail {

struct Database;

struct ComponentState {
    INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
    INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
};

struct Session {
    std::map<std::wstring, std::wstring> properties;  // unset properties have no entry
    std::map<std::wstring, ComponentState> components;
    std::set<std::wstring> actions;
    std::vector<ScheduledAction> scheduled;
    std::vector<CapturedMessage> messages;
    std::vector<std::wstring> log;  // the installation log's lines, see InstallerLog.h
    // The deferred action running in this session (StartDeferredAction), whose ActionText row
    // gives its action data messages their template; empty for any other session.
    std::wstring runningAction;
    // Progress and action data messages still to come before the user cancels: the message that
    // brings it to zero, and every such message after it, answers IDCANCEL. 0: no cancel.
    int progressUntilCancel = 0;
    bool cancelled = false;
    bool deferred = false;
    // A session handle closed by mistake refuses further calls; tests can still look at it.
    bool closed = false;
    // Opened by the caller with MsiOpenPackageExW, which must close it: counted as an open handle.
    bool package = false;
    std::shared_ptr<Database> database;

    // A view of the value, valid until the properties change; reading one copies nothing, so a
    // test that makes an allocation fail reaches the caller's buffer, as on Windows.
    std::wstring_view Property(const std::wstring& name) const;
};

// The session an installer call was given; null for 0, unknown, closed or other handles.
Session* FindSession(MSIHANDLE handle);
// The session a test names. A handle that names no session is a mistake in the test: it throws.
Session& ControlledSession(MSIHANDLE handle);

}  // namespace standin::detail
