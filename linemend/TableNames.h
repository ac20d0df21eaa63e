// The names of the two update tables and their columns, from the one description of them, and
// the names of the kit's actions.
#pragma once

#include "msidata/ActionNames.h"
#include "msidata/PackageTables.h"

namespace linemender::check {

inline constexpr const wchar_t* kSetTableName = kUpdateSetTable.Name;
inline constexpr const wchar_t* kRuleTableName = kUpdateRuleTable.Name;

constexpr const wchar_t* SetColumn(SetField::Position field) {
    return ColumnName(kUpdateSetTable, field);
}
constexpr const wchar_t* RuleColumn(RuleField::Position field) {
    return ColumnName(kUpdateRuleTable, field);
}

}  // namespace linemender::check
