// Stands in for Windows in the host build.
// The session database: tables set up by tests, and the calls that hand out database handles.
#include "standin/InstallerDatabase.h"

#include <memory>
#include <stdexcept>

#include "standin/InstallerHandles.h"
#include "standin/InstallerSession.h"

namespace standin {
namespace detail {
namespace {

Field StoredField(const FieldValue& value, const Column& column) {
    if (std::holds_alternative<std::monostate>(value)) return std::monostate{};
    switch (column.kind) {
        case ColumnKind::String:
            if (const auto* text = std::get_if<std::wstring>(&value)) return TextField(*text);
            break;
        case ColumnKind::Integer:
            if (const auto* number = std::get_if<int>(&value)) return IntegerField(*number);
            break;
        case ColumnKind::Stream:
            return StreamField{};
        case ColumnKind::Object:
            return std::monostate{};
    }
    throw std::invalid_argument("host installer: value of the wrong type for a column");
}

}  // namespace

std::optional<ColumnKind> KindOfType(std::wstring_view type) {
    if (type.empty()) return std::nullopt;
    switch (type.front()) {
        case L's':
        case L'S':
        case L'l':
        case L'L':
        case L'g':
        case L'G':
            return ColumnKind::String;
        case L'i':
        case L'I':
        case L'j':
        case L'J':
            return ColumnKind::Integer;
        case L'v':
        case L'V':
            return ColumnKind::Stream;
        case L'o':
        case L'O':
            return ColumnKind::Object;
        default:
            return std::nullopt;
    }
}

std::optional<std::size_t> Table::ColumnIndex(std::wstring_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == name) return i;
    }
    return std::nullopt;
}

const Table* Database::FindTable(const std::wstring& name) const {
    const auto found = tables.find(name);
    return found == tables.end() ? nullptr : &found->second;
}

}  // namespace detail

using namespace detail;

void AddTable(MSIHANDLE session, const std::wstring& table, const std::vector<ColumnSpec>& columns) {
    Database& database = *ControlledSession(session).database;
    if (database.tables.count(table) != 0) throw std::invalid_argument("host installer: table exists already");
    Table added;
    for (const ColumnSpec& spec : columns) {
        const std::optional<ColumnKind> kind = KindOfType(spec.type);
        if (!kind) throw std::invalid_argument("host installer: unknown column type");
        if (added.ColumnIndex(spec.name)) throw std::invalid_argument("host installer: column named twice");
        added.columns.push_back(Column{spec.name, spec.type, *kind});
    }
    database.tables.emplace(table, std::move(added));
}

void AddRow(MSIHANDLE session, const std::wstring& table, const std::vector<FieldValue>& values) {
    Database& database = *ControlledSession(session).database;
    const auto found = database.tables.find(table);
    if (found == database.tables.end()) throw std::invalid_argument("host installer: no such table");
    Table& target = found->second;
    if (values.size() != target.columns.size()) throw std::invalid_argument("host installer: one value per column");
    Row row;
    for (std::size_t i = 0; i < values.size(); ++i) row.push_back(StoredField(values[i], target.columns[i]));
    target.rows.push_back(std::move(row));
}

MSIHANDLE OpenDatabaseHandle(MSIHANDLE session) {
    return AddHandle(ControlledSession(session).database);
}

}  // namespace standin

using namespace standin::detail;

MSIDBSTATE MsiGetDatabaseState(MSIHANDLE hDatabase) {
    if (InjectedFailure("MsiGetDatabaseState", {}, ERROR_INVALID_HANDLE)) return MSIDBSTATE_ERROR;
    // Session databases are opened read-only; any other handle is no database.
    return FindObject<Database>(hDatabase) != nullptr ? MSIDBSTATE_READ : MSIDBSTATE_ERROR;
}

MSIHANDLE MsiGetActiveDatabase(MSIHANDLE hInstall) {
    if (UINT failure = InjectedFailure("MsiGetActiveDatabase", {}, ERROR_FUNCTION_FAILED)) {
        SetLastError(failure);
        return 0;
    }
    const Session* session = FindSession(hInstall);
    if (session == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return AddHandle(session->database);
}
