// Keeping hidden properties out of the installation log. The installer logs every property change
// with its values, except for properties listed in MsiHiddenProperties. The data text carries
// formatted rule text, so when a carried row reads a hidden property, the action-named
// properties that hold the text while their actions are scheduled must be listed too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "msidata/RowSelection.h"
#include "platform/winapi.h"
#include "session/FormatReferences.h"

namespace linemender {

inline constexpr wchar_t kHiddenPropertiesProperty[] = L"MsiHiddenProperties";

// The names a MsiHiddenProperties value lists: its ';'-separated pieces, blanks around them
// dropped, empty pieces left out.
std::vector<std::wstring> ListedNames(std::wstring_view value);

// True when the installer's formatting of the text reads one of the names: directly, or through
// nested brackets whose inner references give the name ([[PTR]] with PTR holding it). valueOf is
// asked only for such inner references.
bool ReferencesAny(std::wstring_view text, const std::vector<std::wstring>& names, const PropertyValue& valueOf);

// Watches the rows the custom action data writer carries for a hidden property they bring in.
class HiddenPropertyWatch {
public:
    // Reads MsiHiddenProperties now; a property that cannot be read lists nothing.
    explicit HiddenPropertyWatch(MSIHANDLE session);

    HiddenPropertyWatch(const HiddenPropertyWatch&) = delete;
    HiddenPropertyWatch& operator=(const HiddenPropertyWatch&) = delete;

    // A filter answering as the given one (every row when it is empty) that looks at each row it
    // keeps. It refers to this watch, which must outlive it.
    RowFilter Watching(RowFilter filter);

    // A kept row read a hidden property: through the formatting of a formatted column, or as a
    // directory key.
    bool Seen() const { return seen_; }

private:
    bool NamesHidden(const std::wstring& table, MSIHANDLE session, const TableRow& row) const;

    std::vector<std::wstring> hidden_;
    bool seen_ = false;
};

// Appends to MsiHiddenProperties each of the names it does not list yet, ';'-separated after what
// it holds. True when nothing was missing (the property is left untouched) or the new value was
// set; false when the property could not be read or set.
bool ListAsHidden(MSIHANDLE session, const std::vector<std::wstring>& names);

}  // namespace linemender
