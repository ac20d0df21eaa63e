// Selection of update sets by component state: arbitrary component states, sets and Options go
// through OnLinemenderInstall, and the sets its data carries to the configuration are exactly those
// the state chart below selects, in row order. The chart is written out cell by cell, apart from
// the library's own reading of the states, so that a filter that dropped every set, or kept every
// one, or read one cell wrongly, fails.
//
// Properties: the immediate action answers 0; the carried sets are the chart's selection in row
// order, with every rule row carried whatever the selection; with the debug atom, a component the
// installer does not answer for gives exactly one "Failed to get install state" line per set row.
//
// The input is lines of tab-separated fields (an empty or missing field is null):
//   state COMPONENT INSTALLED ACTION   the component's states, each a number from -1 to 5
//   set COMPONENT OPTIONS              a QZ_LinemendSet row (its Key is S1, S2, ... in row order)
//   fail COMPONENT                     the installer refuses every state query for that component
//   log                                the debug atom
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "actions/Exports.h"
#include "msidata/CustomActionData.h"
#include "msidata/PackageTables.h"
#include "support/FuzzSupport.h"

namespace {

using namespace linemender;

// Rows: the action state, columns: the installed state, both from -1 (unknown) to 5 (default), 0
// being a value no documented state has. I: the set applies on install (Options bit 1), U: on
// uninstall (bit 2), .: neither.
//                                   installed: -1 0 1 2 3 4 5
constexpr const char* kStateChart[] = {/* action -1 */ ".......",
                                       /* action  0 */ ".......",
                                       /* action  1 (advertised) */ "....UU.",
                                       /* action  2 (absent) */ "....UU.",
                                       /* action  3 (local) */ "IIIIIII",
                                       /* action  4 (source) */ "IIIIIII",
                                       /* action  5 (default) */ "....II."};
constexpr int kLowestState = -1;
constexpr int kHighestState = 5;
constexpr std::int32_t kOnInstall = 0x01;
constexpr std::int32_t kOnUninstall = 0x02;

struct State {
    int installed = 0;
    int action = 0;
};

struct SetRow {
    std::wstring key;
    std::wstring component;  // empty for null
    std::optional<std::int32_t> options;
};

struct Package {
    std::map<std::wstring, State> states;
    std::vector<std::wstring> refused;
    std::vector<SetRow> sets;
    bool log = false;
};

// Names as the installer stores them: a string ends at U+0000.
std::wstring NameOf(const fuzz::Lines::Line& line) {
    std::wstring name = line.Text(0);
    std::erase(name, L'\0');
    return name;
}

int StateOf(const fuzz::Lines::Line& line, std::size_t index) {
    return std::clamp(line.Number(index).value_or(kLowestState), kLowestState, kHighestState);
}

Package Read(const fuzz::Lines& lines) {
    Package package;
    for (const fuzz::Lines::Line& line : lines.All()) {
        if (line.kind == "state" && !NameOf(line).empty()) {
            package.states[NameOf(line)] = {StateOf(line, 1), StateOf(line, 2)};
        } else if (line.kind == "set") {
            const std::wstring key = L"S" + std::to_wstring(package.sets.size() + 1);
            package.sets.push_back({key, NameOf(line), line.Number(1)});
        } else if (line.kind == "fail" && !NameOf(line).empty()) {
            package.refused.push_back(NameOf(line));
        } else if (line.kind == "log") {
            package.log = true;
        }
    }
    return package;
}

// The chart's answer; nothing for a component the installer does not answer for.
std::optional<char> ChartCell(const Package& package, const std::wstring& component) {
    const bool refused = std::find(package.refused.begin(), package.refused.end(), component) != package.refused.end();
    const auto found = package.states.find(component);
    if (refused || component.empty() || found == package.states.end()) return std::nullopt;
    return kStateChart[found->second.action - kLowestState][found->second.installed - kLowestState];
}

bool Selected(const Package& package, const SetRow& row) {
    const std::optional<char> cell = ChartCell(package, row.component);
    const std::int32_t options = row.options.value_or(0);
    return cell && ((*cell == 'I' && (options & kOnInstall) != 0) || (*cell == 'U' && (options & kOnUninstall) != 0));
}

MSIHANDLE MakeSession(const Package& package) {
    const MSIHANDLE session = standin::CreateSession();
    for (const auto& [component, state] : package.states) {
        standin::SetComponentState(session, component, static_cast<INSTALLSTATE>(state.installed),
                                   static_cast<INSTALLSTATE>(state.action));
    }
    fuzz::AddUpdateTables(session);
    for (const SetRow& row : package.sets) {
        const standin::FieldValue component =
            row.component.empty() ? standin::FieldValue() : standin::FieldValue(row.component);
        const standin::FieldValue options = row.options ? standin::FieldValue(*row.options) : standin::FieldValue();
        standin::AddRow(session, L"QZ_LinemendSet", {row.key, component, L"*.ini", {}, {}, options});
    }
    // Rules travel whatever the selection: one for a set that exists and one for none.
    standin::AddRow(session, L"QZ_Linemend", {L"S1", L"a", L"b", 0, 1, {}});
    standin::AddRow(session, L"QZ_Linemend", {L"Nowhere", L"c", L"d", 0, 2, {}});
    for (const std::wstring& component : package.refused) {
        standin::FailCallsOn("MsiGetComponentStateW", component);
    }
    return session;
}

std::string Keys(const std::vector<std::wstring>& keys) {
    std::string shown = "[";
    for (const std::wstring& key : keys) shown += " " + fuzz::Shown(key);
    return shown + " ]";
}

std::string Described(const Package& package) {
    std::string shown = "states:";
    for (const auto& [component, state] : package.states) {
        shown +=
            " " + fuzz::Shown(component) + "=" + std::to_string(state.installed) + "/" + std::to_string(state.action);
    }
    shown += "\nsets:";
    for (const SetRow& row : package.sets) {
        shown += " " + fuzz::Shown(row.key) + "(" + fuzz::Shown(row.component) + "," +
                 (row.options ? std::to_string(*row.options) : "null") + ")";
    }
    return shown;
}

void ExpectCarriedSets(const Package& package, const CustomActionDataReader& data) {
    std::vector<std::wstring> carried;
    for (const CustomActionDataReader::Row& row : data.Table(kUpdateSetTable)) {
        carried.push_back(CustomActionDataReader::Field(row, SetField::Key));
    }
    std::vector<std::wstring> expected;
    for (const SetRow& row : package.sets) {
        if (Selected(package, row)) expected.push_back(row.key);
    }
    if (carried != expected) {
        fuzz::Finding("the carried sets are those the state chart selects, in row order",
                      "carried " + Keys(carried) + ", chart " + Keys(expected) + "\n" + Described(package));
    }
    fuzz::Expect(data.Table(kUpdateRuleTable).size() == 2, "every rule row is carried whatever the selection");
}

void ExpectUnknownComponentLines(const Package& package, MSIHANDLE session) {
    constexpr wchar_t kLine[] = L"QZ_LinemenderInstall: Failed to get install state for component :";
    std::vector<std::wstring> expected;
    for (const SetRow& row : package.sets) {
        if (!ChartCell(package, row.component)) expected.push_back(kLine + row.component);
    }
    std::vector<std::wstring> logged;
    for (const std::wstring& line : standin::LogLines(session)) {
        if (line.rfind(kLine, 0) == 0) logged.push_back(line);
    }
    if (logged != expected) {
        fuzz::Finding("each set of a component without state logs one line",
                      "logged " + Keys(logged) + ", expected " + Keys(expected) + "\n" + Described(package));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Scratch::Instance().Reset();
    const Package package = Read(fuzz::Lines(data, size));
    if (package.log) fuzz::EnableDebugLog();
    const MSIHANDLE session = MakeSession(package);

    fuzz::Expect(OnLinemenderInstall(session) == ERROR_SUCCESS, "the immediate action answers 0");
    standin::ClearFaults();
    CustomActionDataReader carried =
        CustomActionDataReader::FromText(fuzz::ScheduledData(session, L"QZ_LinemenderConfig"));
    fuzz::Expect(carried.Parse(), "the scheduled data parses");
    ExpectCarriedSets(package, carried);
    if (package.log) ExpectUnknownComponentLines(package, session);
    return 0;
}
