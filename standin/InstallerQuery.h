// Stands in for Windows in the host build.
// The query forms views accept: SELECT * FROM `T`, an optional WHERE column = integer and an
// optional ORDER BY list of columns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/InstallerDatabase.h"

namespace standin::detail {

struct SelectQuery {
    std::wstring table;
    std::optional<std::wstring> whereColumn;
    int whereValue = 0;
    std::vector<std::wstring> orderBy;
};

// Keywords in any case, names bare (when not a keyword) or between backquotes, compared exactly.
// Anything else is no query.
std::optional<SelectQuery> ParseSelectQuery(std::wstring_view text);

// The query's columns found in its table; no result when one is missing or the WHERE column holds
// no integers.
struct BoundQuery {
    std::optional<std::size_t> whereColumn;
    int whereValue = 0;
    std::vector<std::size_t> orderBy;
};
std::optional<BoundQuery> BindQuery(const SelectQuery& query, const Table& table);

// The rows the query selects, in table order, then sorted stably by the ORDER BY columns: nulls
// first, integers by value, strings by UTF-16 code units.
std::vector<Row> SelectRows(const Table& table, const BoundQuery& query);

}  // namespace standin::detail
