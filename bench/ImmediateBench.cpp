// What the immediate action asks of the installer for the rules and sets of a package, as the
// stand-in counts it: installer calls per rule and per set, by function, split into round trips to
// the installer's process (each costs a third of a millisecond or so under a real installer) and
// calls that stay in the action's process. Counts, not times: they do not drift with the machine.
// Per rule: (one set of 201 rules - one set of 1) / 200; per set: (201 sets of one rule - 1 set of
// one rule) / 200, less one rule's calls.
//
//   ./build/host/bench/linemender_immediate_bench
#include <cstdio>
#include <map>
#include <string>

#include "actions/Exports.h"
#include "session/SessionLogger.h"
#include "support/KitTables.h"
#include "standin/control.h"

namespace {

constexpr int kExtra = 200;
constexpr int ApplyOnInstall = 0x01;

using Counts = std::map<std::string, double>;

// The immediate action on a package of `sets` sets, each with `rulesPerSet` rules; a formatted
// rule replaces by a property. The sets share one folder property and one component unless each
// is to have its own. Answers its installer calls.
standin::InstallerCalls ImmediateCalls(int sets, int rulesPerSet, bool formatted, bool ownFolders = false) {
    standin::ResetPlatform();
    linemender::SessionLogger::Instance().OnLoadNotification();
    const MSIHANDLE session = standin::CreateSession();
    standin::SetProperty(session, L"ProductCode", L"{0D15EA5E-0000-4321-ABCD-0123456789AB}");
    standin::SetProperty(session, L"PORT", L"8080");
    linemender::testing::AddKitTables(session);
    int order = 1;
    for (int s = 0; s < sets; ++s) {
        const std::wstring key = L"Set" + std::to_wstring(s);
        const std::wstring own = ownFolders ? std::to_wstring(s) : std::wstring();
        standin::SetProperty(session, L"CONFDIR" + own, L"C:\\conf" + own + L"\\");
        standin::SetComponentState(session, L"Main" + own, INSTALLSTATE_ABSENT, INSTALLSTATE_LOCAL);
        standin::AddRow(session, L"QZ_LinemendSet",
                        {key, L"Main" + own, std::wstring(L"*.ini"), std::monostate{}, L"CONFDIR" + own,
                         ApplyOnInstall});
        for (int r = 0; r < rulesPerSet; ++r) {
            const std::wstring find = L"key" + std::to_wstring(order) + L"=80";
            const std::wstring replace = formatted ? L"key=[PORT]" : L"key=8080";
            standin::AddRow(session, L"QZ_Linemend", {key, find, replace, 0, order++, std::monostate{}});
        }
    }
    if (OnLinemenderInstall(session) != ERROR_SUCCESS) {
        std::fprintf(stderr, "the immediate action failed\n");
        std::exit(1);
    }
    return standin::InstallerCallCounts();
}

// (many - few) / kExtra by function.
Counts PerOne(const std::map<std::string, int>& many, const std::map<std::string, int>& few) {
    Counts per;
    for (const auto& [function, calls] : many) {
        const auto base = few.find(function);
        const int extra = calls - (base == few.end() ? 0 : base->second);
        if (extra != 0) per[function] = static_cast<double>(extra) / kExtra;
    }
    return per;
}

Counts Less(Counts counts, const Counts& less) {
    for (const auto& [function, calls] : less) counts[function] -= calls;
    std::erase_if(counts, [](const auto& entry) { return entry.second > -0.005 && entry.second < 0.005; });
    return counts;
}

double Total(const Counts& counts) {
    double total = 0;
    for (const auto& entry : counts) total += entry.second;
    return total;
}

void Print(const char* what, const Counts& roundTrips, const Counts& local) {
    std::printf("%s: %.2f round trips to the installer, %.2f calls in the action's process\n", what, Total(roundTrips),
                Total(local));
    for (const auto& [function, calls] : roundTrips) std::printf("    %-28s %6.2f\n", function.c_str(), calls);
}

void PrintFor(bool formatted) {
    const standin::InstallerCalls one = ImmediateCalls(1, 1, formatted);
    const standin::InstallerCalls rules = ImmediateCalls(1, 1 + kExtra, formatted);
    const standin::InstallerCalls sets = ImmediateCalls(1 + kExtra, 1, formatted);
    const Counts ruleTrips = PerOne(rules.roundTrips, one.roundTrips);
    const Counts ruleLocal = PerOne(rules.local, one.local);
    const char* kind = formatted ? "per rule (find literal, replace by [PORT])" : "per rule (no [ ] { } in it)";
    Print(kind, ruleTrips, ruleLocal);
    if (formatted) return;
    Print("per set, its folder property and component shared with the others",
          Less(PerOne(sets.roundTrips, one.roundTrips), ruleTrips), Less(PerOne(sets.local, one.local), ruleLocal));
    const standin::InstallerCalls own = ImmediateCalls(1 + kExtra, 1, formatted, true);
    Print("per set, its own folder property and component", Less(PerOne(own.roundTrips, one.roundTrips), ruleTrips),
          Less(PerOne(own.local, one.local), ruleLocal));
}

}  // namespace

int main() {
    std::printf("installer calls of the immediate action, counted by the stand-in\n");
    PrintFor(false);
    PrintFor(true);
    return 0;
}
