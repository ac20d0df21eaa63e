#include "msidata/RowSelection.h"

#include <cstdint>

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

}  // namespace

bool SelectByComponentState(const std::wstring& table, MSIHANDLE session, const TableRow& row) {
    if (table != kUpdateSetTable.Name) return true;

    const std::wstring component = row.GetValue(ColumnName(kUpdateSetTable, SetField::Component));
    const std::int32_t options = ParseDecimal(row.GetValue(ColumnName(kUpdateSetTable, SetField::Options)));

    INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
    INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
    if (MsiGetComponentStateW(session, component.c_str(), &installed, &action) != ERROR_SUCCESS) {
        DebugLog(L"Failed to get install state for component :", component);
        return false;
    }
    if ((options & SetOption::ApplyOnInstall) != 0 && BeingInstalled(installed, action)) return true;
    if ((options & SetOption::ApplyOnUninstall) != 0 && BeingRemoved(action) && InstalledOnMachine(installed)) {
        return true;
    }
    return false;
}

}  // namespace linemender
