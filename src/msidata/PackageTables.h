// The package's two update tables, described once: their names, the columns the custom action
// data carries in the order of its fields, which columns are formatted or directory keys, and the
// order the rows are read in. The writer of the data reads the tables by these descriptions and
// the reader finds each table and field by the positions named beside them, so the two cannot drift.
#pragma once

#include <cstddef>
#include <span>

namespace linemender {

// One column carried in the custom action data.
struct ColumnDescriptor {
    std::size_t Field;          // the position of its value in a carried row
    const wchar_t* Name;        // the package table's column
    bool Formatted = false;     // passed through installer formatting before it is written
    bool DirectoryKey = false;  // a non-empty value names a property whose value is written instead
};

// One package table carried in the custom action data.
struct TableDescriptor {
    std::size_t Index;  // the position of the table in the custom action data
    const wchar_t* Name;
    std::span<const ColumnDescriptor> Columns;
    std::span<const std::size_t> OrderBy;  // the fields of the columns the rows are read in order of
};

// Positions of the tables in the custom action data; the property table comes first.
namespace DataTable {
enum Position : std::size_t { Properties, UpdateSets, UpdateRules };
}  // namespace DataTable

// Fields of a carried QZ_LinemendSet row.
namespace SetField {
enum Position : std::size_t { Key, Component, FileName, ExcludedFileName, Directory, Options };
}  // namespace SetField

inline constexpr ColumnDescriptor kUpdateSetColumns[] = {
    {SetField::Key, L"Key"},
    {SetField::Component, L"Component"},
    {SetField::FileName, L"FileName"},
    {SetField::ExcludedFileName, L"ExcludedFileName"},
    {SetField::Directory, L"Directory", false, true},
    {SetField::Options, L"Options"},
};

inline constexpr TableDescriptor kUpdateSetTable = {DataTable::UpdateSets, L"QZ_LinemendSet", kUpdateSetColumns, {}};

// Fields of a carried QZ_Linemend row.
namespace RuleField {
enum Position : std::size_t { LinemendSet, FindPattern, ReplacePattern, Options, Order, FileEncoding };
}  // namespace RuleField

inline constexpr ColumnDescriptor kUpdateRuleColumns[] = {
    {RuleField::LinemendSet, L"LinemendSet"},
    {RuleField::FindPattern, L"FindPattern", true, false},
    {RuleField::ReplacePattern, L"ReplacePattern", true, false},
    {RuleField::Options, L"Options"},
    {RuleField::Order, L"Order"},
    {RuleField::FileEncoding, L"FileEncoding"},
};

// The installer sorts the rules by Order, so each set collects them in that order already.
inline constexpr std::size_t kUpdateRuleOrder[] = {RuleField::Order};

inline constexpr TableDescriptor kUpdateRuleTable = {DataTable::UpdateRules, L"QZ_Linemend", kUpdateRuleColumns,
                                                     kUpdateRuleOrder};

// The package tables in the order the custom action data carries them after the property table.
inline constexpr TableDescriptor kCarriedTables[] = {kUpdateSetTable, kUpdateRuleTable};

namespace detail {
constexpr bool ColumnsInFieldOrder(std::span<const ColumnDescriptor> columns) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].Field != i) return false;
    }
    return true;
}
constexpr bool TablesInDataOrder() {
    for (std::size_t i = 0; i < std::size(kCarriedTables); ++i) {
        if (kCarriedTables[i].Index != DataTable::UpdateSets + i) return false;
        if (!ColumnsInFieldOrder(kCarriedTables[i].Columns)) return false;
    }
    return true;
}
}  // namespace detail

static_assert(detail::TablesInDataOrder(), "each table and column stands at the position its enum names");

// The name of the column carried at that field of the table's rows.
constexpr const wchar_t* ColumnName(const TableDescriptor& table, std::size_t field) {
    return table.Columns[field].Name;
}

}  // namespace linemender
