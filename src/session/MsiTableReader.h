// Reads one installer table at a time by query into rows of named text values.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueHandle.h"
#include "platform/winapi.h"

namespace linemender {

class TableRow {
public:
    std::wstring GetValue(const std::wstring& column) const;
    void SetValue(const std::wstring& column, const std::wstring& value);
    std::size_t Size() const { return values_.size(); }

private:
    std::map<std::wstring, std::wstring> values_;
};

class MsiTableReader {
public:
    // On a session handle (the reader opens and later closes the active database) or on a
    // database handle (used as given, never closed by the reader).
    explicit MsiTableReader(MSIHANDLE handle);
    ~MsiTableReader();

    MsiTableReader(const MsiTableReader&) = delete;
    MsiTableReader& operator=(const MsiTableReader&) = delete;

    // Replaces everything held by the table's rows; true when at least one row was read.
    bool ReadTable(const std::wstring& name, const std::vector<std::wstring>& orderBy = {},
                   const std::optional<std::wstring>& condition = std::nullopt);

    const std::vector<TableRow>& Rows() const { return rows_; }
    const std::wstring& TableName() const { return tableName_; }
    const std::vector<std::wstring>& ColumnNames() const { return columnNames_; }
    const std::vector<wchar_t>& ColumnTypes() const { return columnTypes_; }
    bool Usable() const { return usable_; }
    bool OwnsDatabase() const { return ownsDatabase_; }

private:
    void Reset();
    bool RunQuery(const std::vector<std::wstring>& orderBy, const std::optional<std::wstring>& condition);
    bool ExecuteQuery(MSIHANDLE database, const std::wstring& query, MsiHandle& view);
    bool ReadColumns();
    void ReadRows();
    void CloseView();

    std::wstring tableName_;
    std::vector<std::wstring> columnNames_;
    std::vector<wchar_t> columnTypes_;
    std::vector<TableRow> rows_;
    MSIHANDLE database_ = 0;
    MsiHandle ownedDatabase_;  // holds database_ only when the reader obtained it itself
    bool ownsDatabase_ = false;
    MsiHandle view_;
    bool usable_ = true;
};

}  // namespace linemender
