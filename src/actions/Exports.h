// The five entry points the installer calls by name, and the library's load notification.
#pragma once

#include <string>

#include "platform/winapi.h"

extern "C" {
UINT WINAPI OnLinemenderInstall(MSIHANDLE session);
UINT WINAPI TestLinemendDataReader(MSIHANDLE session);
UINT WINAPI OnLinemenderConfig(MSIHANDLE session);
UINT WINAPI OnLinemenderRollback(MSIHANDLE session);
UINT WINAPI OnLinemenderCommit(MSIHANDLE session);

// Called by the system on every process and thread attach and detach.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
}

namespace linemender {

// Sets the action's property to the data, schedules the action, empties the property; false at the
// first step that fails. The installer hands the property's value to the action as its data.
bool ScheduleDeferredAction(MSIHANDLE session, const std::wstring& name, const std::wstring& data);

}  // namespace linemender
