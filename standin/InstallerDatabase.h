// Stands in for Windows in the host build.
// The database of a session: typed tables of rows.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/InstallerRecords.h"

namespace standin::detail {

// What a column holds, from the letter of its installer type ("s72", "L64", "I4", "v0", ...).
enum class ColumnKind { String, Integer, Stream, Object };
std::optional<ColumnKind> KindOfType(std::wstring_view type);

struct Column {
    std::wstring name;
    std::wstring type;  // as declared
    ColumnKind kind;
};

using Row = std::vector<Field>;  // one field per column, no template field

struct Table {
    std::vector<Column> columns;
    std::vector<Row> rows;  // in insertion order

    std::optional<std::size_t> ColumnIndex(std::wstring_view name) const;
};

struct Database {
    std::map<std::wstring, Table> tables;  // names compared exactly

    const Table* FindTable(const std::wstring& name) const;
};

// InstallerPackages.cpp: forgets every saved package and the environment [%NAME] formats from.
void ResetPackages();
// The value [%NAME] formats to; empty when unset.
std::wstring EnvironmentValue(std::wstring_view name);

}  // namespace standin::detail
