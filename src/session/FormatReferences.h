// Which properties the installer's formatting of a text reads, found as the installer formats:
// brackets resolve from the inside out, so the text an inner bracket gives is the name the outer
// one reads ([[PTR]] reads PTR, then the property PTR's value names). Escapes ([\x]) are no
// references and a bracket without its matching close is text.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace linemender {

// A property's value, as the installer holds it now.
using PropertyValue = std::function<std::wstring(const std::wstring& name)>;

// The names read, in the order the installer reads them. The value is asked for only where it
// names another reference, inside an outer bracket; an inner field or environment reference
// counts as empty text there, and braces as text.
std::vector<std::wstring> PropertiesRead(std::wstring_view text, const PropertyValue& valueOf);

}  // namespace linemender
