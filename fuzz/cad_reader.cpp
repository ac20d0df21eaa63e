// The custom action data reader against an independent reading of its format: for arbitrary
// text, every table, row, field and property the reader answers is what the format says.
//
// The format: tables separated by U+0003, rows by U+0002, fields by U+0001; an empty text has no
// pieces, otherwise every piece between separators counts, empty ones included. Inside a field,
// U+0004 followed by a digit 0 to 4 stands for the character of that code (the writer's escape of
// U+0000 and of the separators); any other U+0004 is itself.
#include <cstdint>
#include <string>
#include <vector>

#include "msidata/CustomActionData.h"
#include "support/FuzzSupport.h"

namespace {

using namespace linemender;
using Row = std::vector<std::wstring>;
using Table = std::vector<Row>;

// Cut at each separator, walking the text once.
std::vector<std::wstring> Pieces(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> pieces;
    if (text.empty()) return pieces;
    std::wstring piece;
    for (const wchar_t c : text) {
        if (c == separator) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    pieces.push_back(piece);
    return pieces;
}

std::wstring Unescape(const std::wstring& field) {
    std::wstring value;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == L'\x0004' && i + 1 < field.size() && field[i + 1] >= L'0' && field[i + 1] <= L'4') {
            value.push_back(static_cast<wchar_t>(field[i + 1] - L'0'));
            ++i;
        } else {
            value.push_back(field[i]);
        }
    }
    return value;
}

std::vector<Table> Expected(const std::wstring& raw) {
    std::vector<Table> tables;
    for (const std::wstring& tableText : Pieces(raw, L'\x0003')) {
        Table table;
        for (const std::wstring& rowText : Pieces(tableText, L'\x0002')) {
            Row row;
            for (const std::wstring& field : Pieces(rowText, L'\x0001')) row.push_back(Unescape(field));
            table.push_back(row);
        }
        tables.push_back(table);
    }
    return tables;
}

std::wstring ExpectedProperty(const std::vector<Table>& tables, const std::wstring& name) {
    if (tables.empty()) return {};
    for (const Row& row : tables[0]) {
        if (!row.empty() && row[0] == name) return row.size() > 1 ? row[1] : std::wstring();
    }
    return {};
}

void CheckRows(const CustomActionDataReader& reader, const std::vector<Table>& expected, const std::wstring& raw) {
    // Two tables past the end: both must read as empty.
    for (std::size_t t = 0; t < expected.size() + 2; ++t) {
        const Table none;
        const Table& want = t < expected.size() ? expected[t] : none;
        const CustomActionDataReader::TableRows& got = reader.Table(t);
        if (got.size() != want.size()) {
            fuzz::Finding("the reader's table has the documented number of rows",
                          "table " + std::to_string(t) + ": " + std::to_string(got.size()) + " rows, expected " +
                              std::to_string(want.size()) + " in " + fuzz::Shown(raw));
        }
        for (std::size_t r = 0; r < want.size(); ++r) {
            if (got[r].size() != want[r].size()) {
                fuzz::Finding("the reader's row has the documented number of fields",
                              "table " + std::to_string(t) + " row " + std::to_string(r) + " in " + fuzz::Shown(raw));
            }
            for (std::size_t f = 0; f < want[r].size() + 2; ++f) {
                const std::wstring field = CustomActionDataReader::Field(got[r], f);
                const std::wstring expectedField = f < want[r].size() ? want[r][f] : std::wstring();
                if (field != expectedField) {
                    fuzz::Finding("every field reads as the format says",
                                  "table " + std::to_string(t) + " row " + std::to_string(r) + " field " +
                                      std::to_string(f) + ": " + fuzz::Shown(field) + ", expected " +
                                      fuzz::Shown(expectedField) + " in " + fuzz::Shown(raw));
                }
            }
        }
    }
}

void CheckProperties(const CustomActionDataReader& reader, const std::vector<Table>& expected, const std::wstring& raw,
                     const std::wstring& extraName) {
    std::vector<std::wstring> names = {CarriedProperty::ProductCode, CarriedProperty::RollbackDisabled,
                                       CarriedProperty::TestFileName, CarriedProperty::TestDirectory, extraName};
    if (!expected.empty()) {
        for (const Row& row : expected[0]) {
            if (!row.empty()) names.push_back(row[0]);
        }
    }
    for (const std::wstring& name : names) {
        const std::wstring got = reader.Property(name);
        const std::wstring want = ExpectedProperty(expected, name);
        if (got != want) {
            fuzz::Finding("a property reads as the first row of table 0 that names it",
                          "Property(" + fuzz::Shown(name) + ") = " + fuzz::Shown(got) + ", expected " +
                              fuzz::Shown(want) + " in " + fuzz::Shown(raw));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::wstring extraName = input.Text(16);
    const std::wstring raw = fuzz::WideFrom(input.Rest());

    CustomActionDataReader reader = CustomActionDataReader::FromText(raw);
    const bool parsed = reader.Parse();
    fuzz::Expect(parsed == !raw.empty(), "Parse answers false exactly for an empty text");
    fuzz::Expect(reader.Raw() == raw, "the reader keeps the text it was given");
    const std::vector<Table> expected = Expected(raw);
    CheckRows(reader, expected, raw);
    CheckProperties(reader, expected, raw, extraName);
    // A second parse of the same text gives the same tables, not twice as many.
    reader.Parse();
    CheckRows(reader, expected, raw);
    return 0;
}
