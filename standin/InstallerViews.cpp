// Stands in for Windows in the host build.
// View calls of the installer: open a query on a database, execute, fetch rows as records, give
// column names and types, close.
#include <memory>

#include "standin/InstallerHandles.h"
#include "standin/InstallerQuery.h"

namespace standin::detail {

struct View {
    enum class State { Opened, Executed, Closed };

    std::shared_ptr<const Database> database;
    std::wstring query;  // the text it was opened with, the subject of its faults
    std::wstring table;
    BoundQuery bound;
    State state = State::Opened;
    std::vector<Row> rows;  // taken at execution
    std::size_t next = 0;
};

namespace {

// A fetched field as the installer hands it out: strings and integers as stored (empty strings
// are null already), streams as stream fields, objects null.
Field FetchedField(const Field& stored, const Column& column) {
    if (column.kind == ColumnKind::Object) return std::monostate{};
    return stored;
}

MSIHANDLE NewRecord(std::vector<Field> fields) {
    auto record = std::make_shared<Record>();
    record->fields.reserve(fields.size() + 1);
    record->fields.emplace_back();
    for (Field& field : fields) record->fields.push_back(std::move(field));
    return AddHandle(std::move(record));
}

}  // namespace
}  // namespace standin::detail

using namespace standin::detail;

UINT MsiDatabaseOpenViewW(MSIHANDLE hDatabase, LPCWSTR szQuery, MSIHANDLE* phView) {
    if (UINT failure = InjectedFailure("MsiDatabaseOpenViewW", Subject(szQuery), ERROR_BAD_QUERY_SYNTAX)) {
        return failure;
    }
    std::shared_ptr<Database> database = ShareObject<Database>(hDatabase);
    if (database == nullptr) return ERROR_INVALID_HANDLE;
    if (szQuery == nullptr || phView == nullptr) return ERROR_INVALID_PARAMETER;
    const std::optional<SelectQuery> query = ParseSelectQuery(szQuery);
    if (!query) return ERROR_BAD_QUERY_SYNTAX;
    const Table* table = database->FindTable(query->table);
    if (table == nullptr) return ERROR_BAD_QUERY_SYNTAX;
    std::optional<BoundQuery> bound = BindQuery(*query, *table);
    if (!bound) return ERROR_BAD_QUERY_SYNTAX;
    auto view = std::make_shared<View>();
    view->database = database;
    view->query = szQuery;
    view->table = query->table;
    view->bound = std::move(*bound);
    *phView = AddHandle(std::move(view));
    return ERROR_SUCCESS;
}

UINT MsiViewExecute(MSIHANDLE hView, MSIHANDLE hRecord) {
    View* view = FindObject<View>(hView);
    if (UINT failure = InjectedFailure("MsiViewExecute", view ? view->query : std::wstring(), ERROR_FUNCTION_FAILED)) {
        return failure;
    }
    if (view == nullptr) return ERROR_INVALID_HANDLE;
    // The accepted queries have no parameters; a record given anyway must at least be one.
    if (hRecord != 0 && FindObject<Record>(hRecord) == nullptr) return ERROR_INVALID_HANDLE;
    const Table* table = view->database->FindTable(view->table);
    if (table == nullptr) return ERROR_FUNCTION_FAILED;
    view->rows = SelectRows(*table, view->bound);
    view->next = 0;
    view->state = View::State::Executed;
    return ERROR_SUCCESS;
}

UINT MsiViewFetch(MSIHANDLE hView, MSIHANDLE* phRecord) {
    View* view = FindObject<View>(hView);
    if (UINT failure = InjectedFailure("MsiViewFetch", view ? view->query : std::wstring(), ERROR_FUNCTION_FAILED)) {
        return failure;
    }
    if (view == nullptr) return ERROR_INVALID_HANDLE;
    if (phRecord == nullptr) return ERROR_INVALID_PARAMETER;
    *phRecord = 0;
    if (view->state != View::State::Executed) return ERROR_FUNCTION_FAILED;
    if (view->next >= view->rows.size()) return ERROR_NO_MORE_ITEMS;
    const Table* table = view->database->FindTable(view->table);
    if (table == nullptr) return ERROR_FUNCTION_FAILED;
    const Row& row = view->rows[view->next++];
    std::vector<Field> fields;
    for (std::size_t i = 0; i < row.size(); ++i) fields.push_back(FetchedField(row[i], table->columns[i]));
    *phRecord = NewRecord(std::move(fields));
    return ERROR_SUCCESS;
}

UINT MsiViewGetColumnInfo(MSIHANDLE hView, MSICOLINFO eColumnInfo, MSIHANDLE* phRecord) {
    View* view = FindObject<View>(hView);
    if (UINT failure =
            InjectedFailure("MsiViewGetColumnInfo", view ? view->query : std::wstring(), ERROR_FUNCTION_FAILED)) {
        return failure;
    }
    if (view == nullptr) return ERROR_INVALID_HANDLE;
    if (phRecord == nullptr || (eColumnInfo != MSICOLINFO_NAMES && eColumnInfo != MSICOLINFO_TYPES)) {
        return ERROR_INVALID_PARAMETER;
    }
    *phRecord = 0;
    const Table* table = view->database->FindTable(view->table);
    if (table == nullptr) return ERROR_FUNCTION_FAILED;
    std::vector<Field> fields;
    for (const Column& column : table->columns) {
        fields.push_back(TextField(eColumnInfo == MSICOLINFO_NAMES ? column.name : column.type));
    }
    *phRecord = NewRecord(std::move(fields));
    return ERROR_SUCCESS;
}

UINT MsiViewClose(MSIHANDLE hView) {
    View* view = FindObject<View>(hView);
    if (UINT failure = InjectedFailure("MsiViewClose", view ? view->query : std::wstring(), ERROR_FUNCTION_FAILED)) {
        return failure;
    }
    if (view == nullptr) return ERROR_INVALID_HANDLE;
    view->state = View::State::Closed;
    view->rows.clear();
    view->next = 0;
    return ERROR_SUCCESS;
}
