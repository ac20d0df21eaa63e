#include "actions/Exports.h"
#include "platform/RedirectionGuard.h"
#include "session/SessionLogger.h"

// Any notification may come from another thread or a fresh load: the attached session is not ours.
// A library unloaded while its process goes on gives back the module it holds; at the process's
// end there is nothing to give back to.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    linemender::SessionLogger::Instance().OnLoadNotification();
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) linemender::ReleaseRedirectionLookup();
    return TRUE;
}
