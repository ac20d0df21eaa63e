// Stands in for Windows in the host build.
// The handle table of the installer stand-in, MsiCloseHandle and the installer's reset.
#include "standin/InstallerHandles.h"

#include <map>

#include "standin/InstallerDatabase.h"
#include "standin/InstallerSession.h"
#include "standin/Internal.h"
#include "standin/control.h"

namespace standin {
namespace detail {
namespace {

struct HandleTable {
    std::map<MSIHANDLE, HandleObject> objects;
    MSIHANDLE last = 0;
};

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

}  // namespace

MSIHANDLE AddHandle(HandleObject object) {
    HandleTable& table = Handles();
    ++table.last;
    if (table.last == 0) ++table.last;  // 0 names nothing
    table.objects[table.last] = std::move(object);
    return table.last;
}

HandleObject* FindHandle(MSIHANDLE handle) {
    HandleTable& table = Handles();
    const auto found = table.objects.find(handle);
    return found == table.objects.end() ? nullptr : &found->second;
}

bool RemoveHandle(MSIHANDLE handle) {
    return Handles().objects.erase(handle) != 0;
}

int CountOpenHandles() {
    int count = 0;
    for (const auto& [handle, object] : Handles().objects) {
        const auto* session = std::get_if<std::shared_ptr<Session>>(&object);
        if (session == nullptr || ((*session)->package && !(*session)->closed)) ++count;
    }
    return count;
}

void ClearHandles() {
    Handles().objects.clear();
}

UINT InjectedFailure(const char* function, std::wstring_view subject, UINT naturalError) {
    DWORD error = 0;
    if (!ShouldFail(function, subject, error)) return ERROR_SUCCESS;
    return error != 0 ? error : naturalError;
}

void ResetInstaller() {
    ClearHandles();
    ResetPackages();
}

}  // namespace detail

int OpenHandleCount() {
    return detail::CountOpenHandles();
}

}  // namespace standin

UINT MsiCloseHandle(MSIHANDLE hAny) {
    using namespace standin::detail;
    if (UINT failure = InjectedFailure("MsiCloseHandle", {}, ERROR_INVALID_HANDLE)) return failure;
    if (Session* session = FindObject<Session>(hAny)) {
        if (session->closed) return ERROR_INVALID_HANDLE;
        session->closed = true;
        return ERROR_SUCCESS;
    }
    return RemoveHandle(hAny) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
