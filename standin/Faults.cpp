// Stands in for Windows in the host build.
// Fault injection and call counting for every stand-in call.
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

bool ShouldFail(const char* function, std::wstring_view subject, DWORD& error) {
    ++Calls()[function];
    bool fail = false;
    for (ArmedFault& armed : Faults()) {
        if (armed.fault.function != function) continue;
        if (!armed.fault.subject.empty() && armed.fault.subject != subject) continue;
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
}

}  // namespace detail
}  // namespace standin
