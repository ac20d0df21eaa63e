// Stands in for Windows in the host build.
// Installer records: fields 0..n, each null, text, integer or a stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "standin/hostapi.h"

namespace standin::detail {

// A stream field of a fetched row. Its content is never read through the API.
struct StreamField {};

using Field = std::variant<std::monostate, std::wstring, int, StreamField>;

struct Record {
    std::vector<Field> fields;  // index 0 is the template field
};

// The installer keeps no empty strings: an empty text is a null field, and so is MSI_NULL_INTEGER.
Field TextField(std::wstring text);
Field IntegerField(int value);

// The field as text: integers in signed decimal, null and streams empty. Past the end: empty.
std::wstring FieldText(const Record& record, std::size_t index);
std::wstring FieldText(const Field& field);
// The field as an integer: decimal text reads as its number; anything else has none.
std::optional<int> FieldInteger(const Field& field);
// Whole text of an optional minus and decimal digits within 32 bits.
std::optional<int> ParseDecimal(std::wstring_view text);

}  // namespace standin::detail
