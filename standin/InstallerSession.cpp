// Stands in for Windows in the host build.
// Session calls of the installer: properties, scheduling, run mode and component states, with
// the test control that sets them up and reads them back.
#include "standin/InstallerSession.h"

#include <stdexcept>

#include "standin/InstallerDatabase.h"
#include "standin/InstallerHandles.h"
#include "standin/InstallerLog.h"
#include "standin/InstallerText.h"

namespace standin {
namespace detail {

std::wstring_view Session::Property(const std::wstring& name) const {
    const auto found = properties.find(name);
    return found == properties.end() ? std::wstring_view() : std::wstring_view(found->second);
}

Session* FindSession(MSIHANDLE handle) {
    Session* session = FindObject<Session>(handle);
    return session == nullptr || session->closed ? nullptr : session;
}

Session& ControlledSession(MSIHANDLE handle) {
    Session* session = FindObject<Session>(handle);
    if (session == nullptr) throw std::invalid_argument("host installer: not a session handle");
    return *session;
}

}  // namespace detail

using namespace detail;

MSIHANDLE CreateSession() {
    auto session = std::make_shared<Session>();
    session->database = std::make_shared<Database>();
    session->actions = {L"QZ_LinemenderRollback", L"QZ_LinemenderCommit", L"QZ_LinemenderConfig"};
    return AddHandle(std::move(session));
}

void SetProperty(MSIHANDLE session, const std::wstring& name, const std::wstring& value) {
    Session& held = ControlledSession(session);
    if (value.empty()) {
        held.properties.erase(name);
    } else {
        held.properties[name] = value;
    }
}

std::wstring GetProperty(MSIHANDLE session, const std::wstring& name) {
    return std::wstring(ControlledSession(session).Property(name));
}

void SetComponentState(MSIHANDLE session, const std::wstring& component, INSTALLSTATE installed, INSTALLSTATE action) {
    ControlledSession(session).components[component] = ComponentState{installed, action};
}

void SetDeferred(MSIHANDLE session, bool deferred) {
    ControlledSession(session).deferred = deferred;
}

void DefineAction(MSIHANDLE session, const std::wstring& action) {
    ControlledSession(session).actions.insert(action);
}

std::vector<ScheduledAction> ScheduledActions(MSIHANDLE session) {
    return ControlledSession(session).scheduled;
}

}  // namespace standin

using namespace standin;
using namespace standin::detail;

UINT MsiGetPropertyW(MSIHANDLE hInstall, LPCWSTR szName, LPWSTR szValueBuf, LPDWORD pcchValueBuf) {
    if (UINT failure = InjectedFailure("MsiGetPropertyW", Subject(szName), ERROR_FUNCTION_FAILED)) return failure;
    const Session* session = FindSession(hInstall);
    if (session == nullptr) return ERROR_INVALID_HANDLE;
    if (szName == nullptr) return ERROR_INVALID_PARAMETER;
    return CopySizedString(session->Property(szName), szValueBuf, pcchValueBuf);
}

UINT MsiSetPropertyW(MSIHANDLE hInstall, LPCWSTR szName, LPCWSTR szValue) {
    if (UINT failure = InjectedFailure("MsiSetPropertyW", Subject(szName), ERROR_FUNCTION_FAILED)) return failure;
    Session* session = FindSession(hInstall);
    if (session == nullptr) return ERROR_INVALID_HANDLE;
    if (szName == nullptr || *szName == L'\0') return ERROR_INVALID_PARAMETER;
    const std::wstring name = szName;
    const std::wstring value = szValue == nullptr ? std::wstring() : std::wstring(szValue);
    LogPropertyChange(*session, name, std::wstring(session->Property(name)), value);
    if (value.empty()) {
        session->properties.erase(name);
    } else {
        session->properties[name] = value;
    }
    return ERROR_SUCCESS;
}

UINT MsiDoActionW(MSIHANDLE hInstall, LPCWSTR szAction) {
    if (UINT failure = InjectedFailure("MsiDoActionW", Subject(szAction), ERROR_FUNCTION_FAILED)) return failure;
    Session* session = FindSession(hInstall);
    if (session == nullptr) return ERROR_INVALID_HANDLE;
    if (szAction == nullptr) return ERROR_INVALID_PARAMETER;
    const std::wstring name = szAction;
    if (session->actions.count(name) == 0) return ERROR_FUNCTION_NOT_CALLED;
    LogLine(*session, L"Doing action: " + name);
    // A deferred action's data is fixed when it is scheduled, from the property of its name.
    session->scheduled.push_back(ScheduledAction{name, std::wstring(session->Property(name))});
    return ERROR_SUCCESS;
}

BOOL MsiGetMode(MSIHANDLE hInstall, MSIRUNMODE eRunMode) {
    if (InjectedFailure("MsiGetMode", {}, ERROR_INVALID_HANDLE)) return FALSE;
    const Session* session = FindSession(hInstall);
    if (session == nullptr) return FALSE;
    return eRunMode == MSIRUNMODE_SCHEDULED && session->deferred ? TRUE : FALSE;
}

UINT MsiGetComponentStateW(MSIHANDLE hInstall, LPCWSTR szComponent, INSTALLSTATE* piInstalled, INSTALLSTATE* piAction) {
    if (UINT failure = InjectedFailure("MsiGetComponentStateW", Subject(szComponent), ERROR_UNKNOWN_COMPONENT)) {
        return failure;
    }
    const Session* session = FindSession(hInstall);
    if (session == nullptr) return ERROR_INVALID_HANDLE;
    if (szComponent == nullptr) return ERROR_INVALID_PARAMETER;
    if (*szComponent == L'\0') return ERROR_UNKNOWN_COMPONENT;
    const auto found = session->components.find(szComponent);
    if (found == session->components.end()) return ERROR_UNKNOWN_COMPONENT;
    if (piInstalled != nullptr) *piInstalled = found->second.installed;
    if (piAction != nullptr) *piAction = found->second.action;
    return ERROR_SUCCESS;
}
