// Stands in for Windows in the host build.
// The installation log. A property listed in MsiHiddenProperties has its values hidden in the
// lines of its changes; a custom action whose type carries msidbCustomActionTypeHideTarget
// (0x2000) has its Target hidden and its CustomActionData left out of the script operation's line.
// Simplified: one line form for every kind of deferred action (rollback and commit included), no
// time stamps or process ids, and no property dump at the end.
#include "standin/InstallerLog.h"

#include <utility>

#include "standin/InstallerDatabase.h"
#include "standin/InstallerSession.h"

namespace standin::detail {
namespace {

constexpr wchar_t kHiddenPropertiesName[] = L"MsiHiddenProperties";
constexpr int kHideTarget = 0x2000;

// The CustomAction table's row of an action, as the script operation names it.
struct CustomActionRow {
    int type = 0;
    std::wstring source;
    std::wstring target;
};

CustomActionRow FindCustomAction(const Database& database, const std::wstring& action) {
    const Table* table = database.FindTable(L"CustomAction");
    if (table == nullptr) return {};
    const auto name = table->ColumnIndex(L"Action");
    const auto type = table->ColumnIndex(L"Type");
    const auto source = table->ColumnIndex(L"Source");
    const auto target = table->ColumnIndex(L"Target");
    if (!name || !type) return {};
    for (const Row& row : table->rows) {
        if (FieldText(row[*name]) != action) continue;
        CustomActionRow found;
        found.type = FieldInteger(row[*type]).value_or(0);
        if (source) found.source = FieldText(row[*source]);
        if (target) found.target = FieldText(row[*target]);
        return found;
    }
    return {};
}

std::wstring ScriptOperation(const ScheduledAction& action, const CustomActionRow& row) {
    const bool hidden = (row.type & kHideTarget) != 0;
    std::wstring line = L"Executing op: CustomActionSchedule(Action=" + action.name + L",ActionType=" +
                        std::to_wstring(row.type) + L",Source=" + row.source + L",Target=" +
                        (hidden ? std::wstring(kHiddenValue) : row.target) + L",";
    if (!hidden) line += L"CustomActionData=" + action.data;
    line += L")";
    return line;
}

std::wstring Quoted(const std::wstring& value, bool hidden) {
    return L"'" + (hidden ? std::wstring(kHiddenValue) : value) + L"'";
}

}  // namespace

bool IsHiddenProperty(const Session& session, const std::wstring& name) {
    if (name.empty()) return false;
    const std::wstring listed(session.Property(kHiddenPropertiesName));
    std::size_t start = 0;
    while (start <= listed.size()) {
        std::size_t end = listed.find(L';', start);
        if (end == std::wstring::npos) end = listed.size();
        if (listed.compare(start, end - start, name) == 0) return true;
        start = end + 1;
    }
    return false;
}

void LogPropertyChange(Session& session, const std::wstring& name, const std::wstring& before,
                       const std::wstring& after) {
    if (before == after) return;
    const bool hidden = IsHiddenProperty(session, name);
    std::wstring line = L"PROPERTY CHANGE: ";
    if (before.empty()) {
        line += L"Adding " + name + L" property. Its value is " + Quoted(after, hidden) + L".";
    } else if (after.empty()) {
        line += L"Deleting " + name + L" property. Its current value is " + Quoted(before, hidden) + L".";
    } else {
        line += L"Modifying " + name + L" property. Its current value is " + Quoted(before, hidden) +
                L". Its new value: " + Quoted(after, hidden) + L".";
    }
    LogLine(session, std::move(line));
}

void LogLine(Session& session, std::wstring line) {
    session.log.push_back(std::move(line));
}

}  // namespace standin::detail

namespace standin {

using namespace detail;

std::vector<std::wstring> InstallerLog(MSIHANDLE session) {
    return ControlledSession(session).log;
}

MSIHANDLE StartDeferredAction(MSIHANDLE package, const ScheduledAction& action) {
    const Session& installation = ControlledSession(package);
    const CustomActionRow row = FindCustomAction(*installation.database, action.name);
    const MSIHANDLE handle = CreateSession();
    Session& deferred = ControlledSession(handle);
    deferred.deferred = true;
    deferred.runningAction = action.name;
    // One installation, one package: its Error table gives the action's messages their text.
    deferred.database = installation.database;
    if (!action.data.empty()) deferred.properties[L"CustomActionData"] = action.data;
    LogLine(deferred, ScriptOperation(action, row));
    return handle;
}

}  // namespace standin
