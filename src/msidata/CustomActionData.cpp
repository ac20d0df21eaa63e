#include "msidata/CustomActionData.h"

#include <map>
#include <utility>

#include "msidata/PackageTables.h"
#include "session/MsiRecord.h"
#include "session/MsiStrings.h"
#include "session/SessionLogger.h"
#include "session/TextHelpers.h"

namespace linemender {
namespace {

// The ORDER BY list of the table's query, by column name.
std::vector<std::wstring> OrderByNames(const TableDescriptor& table) {
    std::vector<std::wstring> names;
    for (const std::size_t field : table.OrderBy) names.emplace_back(ColumnName(table, field));
    return names;
}

constexpr const wchar_t* kCarriedProperties[] = {
    CarriedProperty::ProductCode,
    CarriedProperty::RollbackDisabled,
    CarriedProperty::TestFileName,
    CarriedProperty::TestDirectory,
};

bool NeedsEscape(wchar_t c) {
    return c == L'\0' || c == kFieldSeparator || c == kRowSeparator || c == kTableSeparator || c == kEscapeCharacter;
}

static_assert(kFieldSeparator == 1 && kRowSeparator == 2 && kTableSeparator == 3 && kEscapeCharacter == 4,
              "an escaped character travels as its own code");

// Values without the five characters are written as they are.
void AppendEscaped(std::wstring& text, const std::wstring& value) {
    for (wchar_t c : value) {
        if (NeedsEscape(c)) {
            text.push_back(kEscapeCharacter);
            text.push_back(static_cast<wchar_t>(L'0' + c));
        } else {
            text.push_back(c);
        }
    }
}

std::wstring Unescaped(const std::wstring& field) {
    if (field.find(kEscapeCharacter) == std::wstring::npos) return field;
    std::wstring value;
    value.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const wchar_t c = field[i];
        if (c == kEscapeCharacter && i + 1 < field.size() && field[i + 1] >= L'0' && field[i + 1] <= L'4') {
            value.push_back(static_cast<wchar_t>(field[i + 1] - L'0'));
            ++i;
            continue;
        }
        value.push_back(c);
    }
    return value;
}

// The values of the properties directory keys name, each asked of the installer once: sets
// usually share their folder, and each ask is a round trip to the installer's process.
class DirectoryValues {
public:
    explicit DirectoryValues(MSIHANDLE session) : session_(session) {}

    const std::wstring& Of(const std::wstring& name) {
        auto found = values_.find(name);
        if (found == values_.end()) found = values_.emplace(name, GetMsiProperty(session_, name)).first;
        return found->second;
    }

private:
    MSIHANDLE session_;
    std::map<std::wstring, std::wstring> values_;
};

std::wstring RowText(const TableDescriptor& table, MSIHANDLE session, DirectoryValues& directories,
                     const TableRow& row) {
    std::wstring text;
    // Fields beyond the descriptor's columns have no name to be read by.
    const std::size_t fields = row.Size() < table.Columns.size() ? row.Size() : table.Columns.size();
    for (std::size_t k = 0; k < fields; ++k) {
        const ColumnDescriptor& column = table.Columns[k];
        std::wstring value = row.GetValue(column.Name);
        if (column.DirectoryKey && !value.empty()) value = directories.Of(value);
        if (column.Formatted) value = FormatText(session, value);
        if (k != 0) text.push_back(kFieldSeparator);
        AppendEscaped(text, value);
    }
    return text;
}

std::wstring TableText(const TableDescriptor& table, MsiTableReader& reader, MSIHANDLE session,
                       DirectoryValues& directories, const RowFilter& filter) {
    std::wstring text;
    bool first = true;
    reader.ReadTable(table.Name, OrderByNames(table));
    for (const TableRow& row : reader.Rows()) {
        if (filter && !filter(table.Name, session, row)) continue;
        if (!first) text.push_back(kRowSeparator);
        first = false;
        text.append(RowText(table, session, directories, row));
    }
    return text;
}

}  // namespace

std::vector<PropertyNamingColumn> PropertyNamingColumns(const std::wstring& table) {
    std::vector<PropertyNamingColumn> columns;
    for (const TableDescriptor& descriptor : kCarriedTables) {
        if (table != descriptor.Name) continue;
        for (const ColumnDescriptor& column : descriptor.Columns) {
            if (column.Formatted || column.DirectoryKey) columns.push_back({column.Name, column.Formatted});
        }
    }
    return columns;
}

std::wstring BuildPropertyTable(MSIHANDLE session) {
    std::wstring text;
    bool first = true;
    for (const wchar_t* name : kCarriedProperties) {
        if (!first) text.push_back(kRowSeparator);
        first = false;
        text.append(name);
        text.push_back(kFieldSeparator);
        AppendEscaped(text, GetMsiProperty(session, name));
    }
    return text;
}

std::wstring BuildCustomActionData(MsiTableReader& reader, MSIHANDLE session, const RowFilter& filter) {
    DebugLog(L"Building Custom Action Data...");
    std::wstring result;
    bool first = true;
    DirectoryValues directories(session);
    for (const TableDescriptor& table : kCarriedTables) {
        if (!first) result.push_back(kTableSeparator);
        first = false;
        result.append(TableText(table, reader, session, directories, filter));
    }
    return result;
}

std::wstring BuildDataText(MSIHANDLE session, const RowFilter& filter) {
    std::wstring text = BuildPropertyTable(session);
    text.push_back(kTableSeparator);
    MsiTableReader reader(session);
    text.append(BuildCustomActionData(reader, session, filter));
    return text;
}

CustomActionDataReader::CustomActionDataReader(MSIHANDLE session)
    : raw_(GetMsiProperty(session, kCustomActionDataProperty)) {}

CustomActionDataReader CustomActionDataReader::FromText(std::wstring raw) {
    CustomActionDataReader reader;
    reader.raw_ = std::move(raw);
    return reader;
}

bool CustomActionDataReader::Parse() {
    tables_.clear();
    if (raw_.empty()) return false;
    for (const std::wstring& tableText : SplitText(raw_, kTableSeparator)) {
        TableRows table;
        for (const std::wstring& rowText : SplitText(tableText, kRowSeparator)) {
            Row row;
            for (const std::wstring& field : SplitText(rowText, kFieldSeparator)) row.push_back(Unescaped(field));
            table.push_back(std::move(row));
        }
        tables_.push_back(std::move(table));
    }
    return true;
}

const CustomActionDataReader::TableRows& CustomActionDataReader::Table(std::size_t index) const {
    static const TableRows kNoRows;
    return index < tables_.size() ? tables_[index] : kNoRows;
}

std::wstring CustomActionDataReader::Field(const Row& row, std::size_t index) {
    return index < row.size() ? row[index] : std::wstring();
}

std::wstring CustomActionDataReader::Property(const std::wstring& name) const {
    for (const Row& row : Table(DataTable::Properties)) {
        if (!row.empty() && row.front() == name) return Field(row, 1);
    }
    return {};
}

}  // namespace linemender
