// Stands in for Windows in the host build.
// Modules of the stand-in: LoadLibraryW knows kernel32.dll alone, reference counted, and its two
// file-system redirection functions, which keep the calling thread's redirection state and record
// every call.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "standin/HostText.h"
#include "standin/Internal.h"
#include "standin/control.h"

namespace standin::detail {
namespace {

constexpr DWORD kErrorInvalidFunction = 1;  // ERROR_INVALID_FUNCTION
// Opaque values the disable function stores: which state the thread was in. Neither is zero nor
// looks like an address, so a revert given the guard's untouched zero or the address of its saved
// state is refused.
constexpr std::uintptr_t kWasEnabled = 0x5EDA0001u;
constexpr std::uintptr_t kWasDisabled = 0x5EDA0002u;

HMODULE Kernel32() {
    return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x7B000000u));
}

struct ModuleState {
    int references = 0;
    int loads = 0;
    bool exported = true;
    std::vector<RedirectionCall> calls;
};

ModuleState& Modules() {
    static ModuleState state;
    return state;
}

thread_local bool redirectionDisabled = false;

// "kernel32.dll" or "kernel32", any case, alone or at the end of a path.
bool NamesKernel32(std::wstring_view name) {
    const std::size_t cut = name.find_last_of(L"\\/");
    if (cut != std::wstring_view::npos) name.remove_prefix(cut + 1);
    return EqualNoCase(name, L"kernel32.dll") || EqualNoCase(name, L"kernel32");
}

BOOL DisableRedirection(PVOID* oldValue) {
    const bool injected = FailWithLastError("Wow64DisableWow64FsRedirection", {}, kErrorInvalidFunction);
    if (injected || oldValue == nullptr) {
        if (!injected) SetLastError(ERROR_INVALID_PARAMETER);
        Modules().calls.push_back(RedirectionCall{true, 0});
        return FALSE;
    }
    const std::uintptr_t state = redirectionDisabled ? kWasDisabled : kWasEnabled;
    *oldValue = reinterpret_cast<PVOID>(state);
    redirectionDisabled = true;
    Modules().calls.push_back(RedirectionCall{true, state});
    return TRUE;
}

BOOL RevertRedirection(PVOID oldValue) {
    const auto state = reinterpret_cast<std::uintptr_t>(oldValue);
    Modules().calls.push_back(RedirectionCall{false, state});
    if (FailWithLastError("Wow64RevertWow64FsRedirection", {}, kErrorInvalidFunction)) return FALSE;
    if (state != kWasEnabled && state != kWasDisabled) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    redirectionDisabled = state == kWasDisabled;
    return TRUE;
}

// FARPROC is the generic entry the caller casts back to the real signature; going through
// void (*)() says the cast is meant.
template <typename Function>
FARPROC AsFarProc(Function* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

void ResetModules() {
    Modules() = ModuleState{};
    redirectionDisabled = false;
}

}  // namespace standin::detail

namespace standin {

void SetRedirectionExported(bool exported) {
    detail::Modules().exported = exported;
}

std::vector<RedirectionCall> RedirectionCalls() {
    return detail::Modules().calls;
}

bool RedirectionDisabled() {
    return detail::redirectionDisabled;
}

int LoadLibraryCount() {
    return detail::Modules().loads;
}

int LoadedModuleCount() {
    return detail::Modules().references;
}

}  // namespace standin

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
    using namespace standin::detail;
    const std::wstring_view name = lpLibFileName != nullptr ? lpLibFileName : L"";
    if (FailWithLastError("LoadLibraryW", name, ERROR_MOD_NOT_FOUND)) return nullptr;
    if (!NamesKernel32(name)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ++Modules().references;
    ++Modules().loads;
    return Kernel32();
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    using namespace standin::detail;
    // Values below 0x10000 are ordinals, which nothing here exports.
    const bool byName = reinterpret_cast<std::uintptr_t>(lpProcName) >= 0x10000;
    const std::string_view name = byName ? lpProcName : "";
    if (FailWithLastError("GetProcAddress", WidenAscii(name), ERROR_PROC_NOT_FOUND)) return nullptr;
    // kernel32 is mapped into every process, so its handle stays usable whatever the count says.
    if (hModule != Kernel32()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (Modules().exported && name == "Wow64DisableWow64FsRedirection") {
        return AsFarProc(&DisableRedirection);
    }
    if (Modules().exported && name == "Wow64RevertWow64FsRedirection") {
        return AsFarProc(&RevertRedirection);
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE hLibModule) {
    using namespace standin::detail;
    const bool loaded = hLibModule == Kernel32() && Modules().references > 0;
    // An injected failure still releases the reference, so a fault never makes the stand-in leak.
    const bool fail = FailWithLastError("FreeLibrary", {}, ERROR_INVALID_HANDLE);
    if (!loaded) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --Modules().references;
    return fail ? FALSE : TRUE;
}
