#include "msidata/HiddenProperties.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "msidata/CustomActionData.h"
#include "session/MsiStrings.h"

namespace linemender {
namespace {

constexpr wchar_t kNameSeparator = L';';

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

bool Contains(const std::vector<std::wstring>& names, std::wstring_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<std::wstring> ListedNames(std::wstring_view value) {
    std::vector<std::wstring> names;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(kNameSeparator, start);
        if (end == std::wstring_view::npos) end = value.size();
        std::wstring_view name = value.substr(start, end - start);
        // Blanks are no part of a property name; an author who wrote "A; B" means B.
        while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
        while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
        if (!name.empty()) names.emplace_back(name);
        start = end + 1;
    }
    return names;
}

bool ReferencesAny(std::wstring_view text, const std::vector<std::wstring>& names, const PropertyValue& valueOf) {
    for (const std::wstring& name : PropertiesRead(text, valueOf)) {
        if (Contains(names, name)) return true;
    }
    return false;
}

HiddenPropertyWatch::HiddenPropertyWatch(MSIHANDLE session)
    : hidden_(ListedNames(TryGetMsiProperty(session, kHiddenPropertiesProperty).value_or(std::wstring()))) {}

RowFilter HiddenPropertyWatch::Watching(RowFilter filter) {
    return [this, filter = std::move(filter)](const std::wstring& table, MSIHANDLE session, const TableRow& row) {
        if (filter && !filter(table, session, row)) return false;
        if (!seen_ && NamesHidden(table, session, row)) seen_ = true;
        return true;
    };
}

bool HiddenPropertyWatch::NamesHidden(const std::wstring& table, MSIHANDLE session, const TableRow& row) const {
    if (hidden_.empty()) return false;
    const PropertyValue valueOf = [session](const std::wstring& name) { return GetMsiProperty(session, name); };
    for (const PropertyNamingColumn& column : PropertyNamingColumns(table)) {
        const std::wstring value = row.GetValue(column.Name);
        if (column.Formatted ? ReferencesAny(value, hidden_, valueOf) : Contains(hidden_, value)) return true;
    }
    return false;
}

bool ListAsHidden(MSIHANDLE session, const std::vector<std::wstring>& names) {
    std::optional<std::wstring> value = TryGetMsiProperty(session, kHiddenPropertiesProperty);
    // Never set a list that lost the author's names.
    if (!value) return false;
    std::vector<std::wstring> listed = ListedNames(*value);
    bool added = false;
    for (const std::wstring& name : names) {
        if (Contains(listed, name)) continue;
        if (!value->empty() && value->back() != kNameSeparator) value->push_back(kNameSeparator);
        value->append(name);
        listed.push_back(name);
        added = true;
    }
    if (!added) return true;
    return MsiSetPropertyW(session, kHiddenPropertiesProperty, value->c_str()) == ERROR_SUCCESS;
}

}  // namespace linemender
