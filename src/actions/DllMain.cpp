#include "actions/Exports.h"
#include "session/SessionLogger.h"

// Any notification may come from another thread or a fresh load: the attached session is not ours.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    linemender::SessionLogger::Instance().OnLoadNotification();
    return TRUE;
}
