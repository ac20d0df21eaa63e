#include "msidata/RowSelection.h"

#include <cstdint>
#include <map>
#include <memory>

#include "model/UpdateModel.h"
#include "msidata/PackageTables.h"
#include "session/SessionLogger.h"
#include "session/TextHelpers.h"

namespace linemender {
namespace {

bool InstalledOnMachine(INSTALLSTATE state) {
    return state == INSTALLSTATE_LOCAL || state == INSTALLSTATE_SOURCE;
}

bool BeingRemoved(INSTALLSTATE action) {
    return action == INSTALLSTATE_ADVERTISED || action == INSTALLSTATE_ABSENT;
}

// Default means the component keeps its present state: an install only if it is already there.
bool BeingInstalled(INSTALLSTATE installed, INSTALLSTATE action) {
    return InstalledOnMachine(action) || (action == INSTALLSTATE_DEFAULT && InstalledOnMachine(installed));
}

struct ComponentState {
    UINT result = ERROR_SUCCESS;
    INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
    INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
};

ComponentState AskComponentState(MSIHANDLE session, const std::wstring& component) {
    ComponentState state;
    state.result = MsiGetComponentStateW(session, component.c_str(), &state.installed, &state.action);
    return state;
}

std::wstring ComponentOf(const TableRow& row) {
    return row.GetValue(ColumnName(kUpdateSetTable, SetField::Component));
}

bool Selects(const TableRow& row, const std::wstring& component, const ComponentState& state) {
    const std::int32_t options = ParseDecimal(row.GetValue(ColumnName(kUpdateSetTable, SetField::Options)));
    if (state.result != ERROR_SUCCESS) {
        DebugLog(L"Failed to get install state for component :", component);
        return false;
    }
    if ((options & SetOption::ApplyOnInstall) != 0 && BeingInstalled(state.installed, state.action)) return true;
    if ((options & SetOption::ApplyOnUninstall) != 0 && BeingRemoved(state.action) &&
        InstalledOnMachine(state.installed)) {
        return true;
    }
    return false;
}

}  // namespace

bool SelectByComponentState(const std::wstring& table, MSIHANDLE session, const TableRow& row) {
    if (table != kUpdateSetTable.Name) return true;
    const std::wstring component = ComponentOf(row);
    return Selects(row, component, AskComponentState(session, component));
}

RowFilter SelectByComponentStateAskingOnce() {
    auto known = std::make_shared<std::map<std::wstring, ComponentState>>();
    return [known](const std::wstring& table, MSIHANDLE session, const TableRow& row) {
        if (table != kUpdateSetTable.Name) return true;
        const std::wstring component = ComponentOf(row);
        auto found = known->find(component);
        if (found == known->end()) found = known->emplace(component, AskComponentState(session, component)).first;
        return Selects(row, component, found->second);
    };
}

}  // namespace linemender
