#include "platform/RedirectionGuard.h"

namespace linemender {
namespace {

using DisableFunction = BOOL(WINAPI*)(PVOID*);
using RevertFunction = BOOL(WINAPI*)(PVOID);

// Shared by every guard of the process.
struct RedirectionFunctions {
    bool lookedUp = false;
    HMODULE module = nullptr;
    DisableFunction disable = nullptr;
    RevertFunction revert = nullptr;
};
constinit RedirectionFunctions functions;

void StoreModule(HMODULE module) {
    if (functions.module != nullptr) FreeLibrary(functions.module);
    functions.module = module;
}

// GetProcAddress answers a generic function pointer; going through void(*)() keeps the cast to
// the real signature free of cast warnings.
template <typename Function>
Function ProcAs(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Stays not looked up while kernel32 cannot be loaded, so the next guard tries again.
void LookUp() {
    if (functions.lookedUp) return;
    const HMODULE module = LoadLibraryW(L"kernel32.dll");
    if (module != functions.module) StoreModule(module);
    if (module == nullptr) return;
    functions.disable = ProcAs<DisableFunction>(module, "Wow64DisableWow64FsRedirection");
    functions.revert = ProcAs<RevertFunction>(module, "Wow64RevertWow64FsRedirection");
    functions.lookedUp = true;
}

}  // namespace

void RedirectionGuard::Engage() {
    LookUp();
    if (functions.disable == nullptr) return;
    functions.disable(&savedState_);
    engaged_ = true;
}

void RedirectionGuard::Release() {
    if (!engaged_) return;
    LookUp();
    if (functions.revert == nullptr) return;
    functions.revert(savedState_);
    engaged_ = false;
}

void ReleaseRedirectionLookup() {
    StoreModule(nullptr);
    functions = RedirectionFunctions{};
}

}  // namespace linemender
