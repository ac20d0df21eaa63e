#include "session/MsiTableReader.h"

#include <utility>

#include "session/MsiStrings.h"
#include "session/SessionLogger.h"
#include "session/TextHelpers.h"

namespace linemender {
namespace {

constexpr wchar_t kBackquote = L'\x0060';
constexpr wchar_t kBinaryData[] = L"{Binary Data}";

wchar_t LowerAscii(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

std::wstring Backquoted(const std::wstring& name) {
    std::wstring quoted;
    quoted.reserve(name.size() + 2);
    quoted.push_back(kBackquote);
    quoted.append(name);
    quoted.push_back(kBackquote);
    return quoted;
}

// A failed column-information call leaves no record; its field count is then no count at all.
UINT FieldCountOf(MSIHANDLE record) {
    if (record == 0) return 0;
    const UINT count = MsiRecordGetFieldCount(record);
    return count == static_cast<UINT>(-1) ? 0 : count;
}

std::wstring ReadIntegerField(MSIHANDLE record, UINT field) {
    const int value = MsiRecordGetInteger(record, field);
    if (value == static_cast<int>(MSI_NULL_INTEGER)) return {};  // the toolchain defines it unsigned
    return SignedDecimal(value);
}

}  // namespace

std::wstring TableRow::GetValue(const std::wstring& column) const {
    const auto found = values_.find(column);
    return found == values_.end() ? std::wstring() : found->second;
}

void TableRow::SetValue(const std::wstring& column, const std::wstring& value) {
    values_[column] = value;
}

MsiTableReader::MsiTableReader(MSIHANDLE handle) {
    Reset();
    if (MsiGetDatabaseState(handle) == MSIDBSTATE_ERROR) {
        DebugLog(L"MsiTableReader: Getting the active MSI database for this installation session...");
        ownedDatabase_ = MsiHandle(MsiGetActiveDatabase(handle));
        database_ = ownedDatabase_.Get();
        ownsDatabase_ = true;
    } else {
        DebugLog(L"MsiTableReader: Using the given MSI database handle (opened by the caller)...");
        database_ = handle;
        ownsDatabase_ = false;
    }
    if (database_ == 0) {
        DebugLog(L"MsiTableReader: Error opening the MSI database ! ERROR = ", GetLastError());
        usable_ = false;
    }
}

MsiTableReader::~MsiTableReader() {
    Reset();
}

bool MsiTableReader::ReadTable(const std::wstring& name, const std::vector<std::wstring>& orderBy,
                               const std::optional<std::wstring>& condition) {
    Reset();
    tableName_ = name;
    RunQuery(orderBy, condition);
    ReadColumns();
    ReadRows();
    return !rows_.empty();
}

void MsiTableReader::Reset() {
    usable_ = true;
    tableName_.clear();
    columnNames_.clear();
    columnTypes_.clear();
    rows_.clear();
    CloseView();
}

void MsiTableReader::CloseView() {
    if (!view_) return;
    MsiViewClose(view_.Get());
    view_.Close();
}

bool MsiTableReader::RunQuery(const std::vector<std::wstring>& orderBy, const std::optional<std::wstring>& condition) {
    if (!usable_) return false;
    std::wstring query = L"SELECT * FROM " + Backquoted(tableName_);
    if (condition) {
        query.append(L" WHERE ");
        query.append(*condition);
    }
    if (!orderBy.empty() && !orderBy.front().empty()) {
        query.append(L" ORDER BY ");
        for (std::size_t i = 0; i < orderBy.size(); ++i) {
            if (i != 0) query.push_back(L',');
            query.append(Backquoted(orderBy[i]));
        }
    }
    DebugLog(L"SELECT Query: [", query, L"].");
    CloseView();
    usable_ = ExecuteQuery(database_, query, view_);
    return usable_;
}

bool MsiTableReader::ExecuteQuery(MSIHANDLE database, const std::wstring& query, MsiHandle& view) {
    DebugLog(L"MsiTableReader::ExecuteQuery [", query, L"]...");
    UINT result = MsiDatabaseOpenViewW(database, query.c_str(), view.Receive());
    if (result != ERROR_SUCCESS) {
        DebugLog(L"Error opening View ! ", result);
        return false;
    }
    // A view that fails to execute stays open until the next Reset closes it.
    result = MsiViewExecute(view.Get(), 0);
    if (result != ERROR_SUCCESS) {
        DebugLog(L"Error executing the query ! ", result);
        return false;
    }
    return true;
}

bool MsiTableReader::ReadColumns() {
    if (!usable_) return false;
    UINT count = 0;
    {
        MsiHandle names;
        MsiViewGetColumnInfo(view_.Get(), MSICOLINFO_NAMES, names.Receive());
        count = FieldCountOf(names.Get());
        for (UINT i = 1; i <= count; ++i) columnNames_.push_back(GetRecordString(names.Get(), i));
    }
    MsiHandle types;
    MsiViewGetColumnInfo(view_.Get(), MSICOLINFO_TYPES, types.Receive());
    for (UINT i = 1; i <= count; ++i) {
        const std::wstring type = GetRecordString(types.Get(), i);
        columnTypes_.push_back(type.empty() ? L'\0' : LowerAscii(type.front()));
    }
    return true;
}

void MsiTableReader::ReadRows() {
    if (!usable_) return;
    MsiHandle record;
    while (MsiViewFetch(view_.Get(), record.Receive()) == ERROR_SUCCESS) {
        TableRow row;
        for (std::size_t i = 0; i < columnTypes_.size(); ++i) {
            const UINT field = static_cast<UINT>(i + 1);
            const std::wstring& name = columnNames_[i];
            switch (columnTypes_[i]) {
                case L's':
                case L'l':
                case L'g':
                    row.SetValue(name, GetRecordString(record.Get(), field));
                    break;
                case L'i':
                    row.SetValue(name, ReadIntegerField(record.Get(), field));
                    break;
                case L'v':
                    row.SetValue(name, kBinaryData);
                    break;
                default:
                    break;  // temporary integers and objects are not carried
            }
        }
        rows_.push_back(std::move(row));
    }
}

}  // namespace linemender
