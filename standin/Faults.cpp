// Stands in for Windows in the host build.
// Fault injection, call counting, staged races (hooks after the nth call) and raised failures for
// every stand-in call.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "standin/Internal.h"
#include "standin/control.h"

namespace standin {
namespace {

struct ArmedFault {
    Fault fault;
    int seen = 0;
};

std::vector<ArmedFault>& Faults() {
    static std::vector<ArmedFault> faults;
    return faults;
}

std::map<std::string, int>& Calls() {
    static std::map<std::string, int> calls;
    return calls;
}

struct Hook {
    std::string function;
    int nth = 1;
    int seen = 0;
    bool due = false;  // the nth call happened: the hook runs before the next call
    std::function<void()> run;
};

struct HookState {
    std::vector<Hook> hooks;
    bool running = false;  // calls a hook makes are neither counted nor failed nor hooked
};

HookState& Hooks() {
    static HookState state;
    return state;
}

struct Raiser {
    std::string function;
    int nth = 1;
    int seen = 0;
    std::function<void()> raise;
};

std::vector<Raiser>& Raisers() {
    static std::vector<Raiser> raisers;
    return raisers;
}

// Taken out of the list before it raises, so it raises once.
void RaiseIfDue(const char* function) {
    std::vector<Raiser>& raisers = Raisers();
    for (auto raiser = raisers.begin(); raiser != raisers.end(); ++raiser) {
        if (raiser->function != function || ++raiser->seen != raiser->nth) continue;
        const std::function<void()> raise = std::move(raiser->raise);
        raisers.erase(raiser);
        raise();
        return;
    }
}

void RunDueHooks() {
    HookState& state = Hooks();
    std::vector<std::function<void()>> due;
    for (auto hook = state.hooks.begin(); hook != state.hooks.end();) {
        if (hook->due) {
            due.push_back(std::move(hook->run));
            hook = state.hooks.erase(hook);
        } else {
            ++hook;
        }
    }
    if (due.empty()) return;
    // What the hook does must not show in the library's last error.
    const DWORD lastError = GetLastError();
    state.running = true;
    for (const auto& run : due) run();
    state.running = false;
    SetLastError(lastError);
}

void CountForHooks(const char* function) {
    for (Hook& hook : Hooks().hooks) {
        if (hook.function == function && !hook.due && ++hook.seen == hook.nth) hook.due = true;
    }
}

}  // namespace

void InjectFault(const Fault& fault) {
    Faults().push_back(ArmedFault{fault, 0});
}

void FailNthCall(const std::string& function, int nth, std::uint32_t error) {
    InjectFault(Fault{function, L"", nth, false, error});
}

void FailCallsOn(const std::string& function, const std::wstring& subject, std::uint32_t error) {
    InjectFault(Fault{function, subject, 1, true, error});
}

void ClearFaults() {
    Faults().clear();
}

void AfterNthCall(const std::string& function, int nth, std::function<void()> hook) {
    Hooks().hooks.push_back(Hook{function, nth, 0, false, std::move(hook)});
}

void RaiseOnNthCall(const std::string& function, int nth, std::function<void()> raise) {
    Raisers().push_back(Raiser{function, nth, 0, std::move(raise)});
}

int CallCount(const std::string& function) {
    const auto found = Calls().find(function);
    return found == Calls().end() ? 0 : found->second;
}

std::map<std::string, int> CallCounts() {
    return Calls();
}

void ResetPlatform() {
    detail::ResetFaults();
    detail::ResetInstaller();
    detail::ResetFiles();
    detail::ResetRegistry();
    detail::ResetAtoms();
    detail::ResetModules();
    detail::ResetMessages();
    detail::ResetConversions();
}

namespace detail {

// A path's subject without its long-path prefix ("\\?\C:\a" is "C:\a"; "\\?\UNC\s\h" is "\\s\h").
bool SameSubject(std::wstring_view a, std::wstring_view b) {
    const auto bare = [](std::wstring_view text) {
        if (text.starts_with(L"\\\\?\\UNC\\")) return std::wstring(L"\\\\") + std::wstring(text.substr(8));
        if (text.starts_with(L"\\\\?\\")) return std::wstring(text.substr(4));
        return std::wstring(text);
    };
    return a == b || bare(a) == bare(b);
}

bool ShouldFail(const char* function, std::wstring_view subject, DWORD& error) {
    if (Hooks().running) return false;
    RunDueHooks();
    CountForHooks(function);
    ++Calls()[function];
    RaiseIfDue(function);
    bool fail = false;
    for (ArmedFault& armed : Faults()) {
        if (armed.fault.function != function) continue;
        if (!armed.fault.subject.empty() && !SameSubject(armed.fault.subject, subject)) continue;
        ++armed.seen;
        if (armed.seen == armed.fault.nth || (armed.fault.every && armed.seen > armed.fault.nth)) {
            if (!fail) error = armed.fault.error;
            fail = true;
        }
    }
    return fail;
}

bool FailWithLastError(const char* function, std::wstring_view subject, DWORD naturalError) {
    DWORD error = 0;
    if (!ShouldFail(function, subject, error)) return false;
    SetLastError(error != 0 ? error : naturalError);
    return true;
}

void ResetFaults() {
    Faults().clear();
    Calls().clear();
    Hooks().hooks.clear();
    Hooks().running = false;
    Raisers().clear();
}

}  // namespace detail
}  // namespace standin
