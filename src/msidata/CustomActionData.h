// The text that carries the selected rows to the deferred actions: three tables separated by
// U+0003, rows by U+0002, fields by U+0001.
#pragma once

#include <string>
#include <vector>

#include "msidata/PackageTables.h"
#include "msidata/RowSelection.h"
#include "platform/winapi.h"
#include "session/MsiTableReader.h"

namespace linemender {

constexpr wchar_t kTableSeparator = L'\x0003';
constexpr wchar_t kRowSeparator = L'\x0002';
constexpr wchar_t kFieldSeparator = L'\x0001';
// A value holding a separator, U+0000 or this character carries each of them as this character
// followed by a digit ('0' to '4', the escaped character's code), so no value shifts the fields
// of its row and none cuts the text short: the installer stores a property only up to U+0000,
// which is what it formats [~] to.
constexpr wchar_t kEscapeCharacter = L'\x0004';

// The installer properties carried in table 0, in this order.
namespace CarriedProperty {
inline constexpr wchar_t ProductCode[] = L"ProductCode";
inline constexpr wchar_t RollbackDisabled[] = L"RollbackDisabled";
inline constexpr wchar_t TestFileName[] = L"QZ_TEST_LINEMEND_FILE_NAME";
inline constexpr wchar_t TestDirectory[] = L"QZ_TEST_LINEMEND_DIRECTORY";
}  // namespace CarriedProperty

// The property in which a deferred action receives the text.
inline constexpr wchar_t kCustomActionDataProperty[] = L"CustomActionData";

// A carried column whose text brings an installer property's value into the data: a formatted
// column by its [NAME] references, a directory key by naming the property as its whole value.
struct PropertyNamingColumn {
    const wchar_t* Name;
    bool Formatted;
};
// Those columns of a carried table; none for any other table.
std::vector<PropertyNamingColumn> PropertyNamingColumns(const std::wstring& table);

// Table 0: ProductCode, RollbackDisabled, QZ_TEST_LINEMEND_FILE_NAME, QZ_TEST_LINEMEND_DIRECTORY.
std::wstring BuildPropertyTable(MSIHANDLE session);
// Tables 1 and 2 with the table separator between them; every row when no filter is given.
std::wstring BuildCustomActionData(MsiTableReader& reader, MSIHANDLE session, const RowFilter& filter = {});
// The whole text the deferred actions receive: table 0, then tables 1 and 2 of the rows the
// filter selects (every row when none is given). `linemend check` builds its model from it too.
std::wstring BuildDataText(MSIHANDLE session, const RowFilter& filter = {});

class CustomActionDataReader {
public:
    using Row = std::vector<std::wstring>;
    using TableRows = std::vector<Row>;

    explicit CustomActionDataReader(MSIHANDLE session);
    // For callers that already hold the text.
    static CustomActionDataReader FromText(std::wstring raw);

    bool Parse();
    const TableRows& Table(std::size_t index) const;
    // The rows of a carried package table, at the position its description gives.
    const TableRows& Table(const TableDescriptor& table) const { return Table(table.Index); }
    static std::wstring Field(const Row& row, std::size_t index);
    std::wstring Property(const std::wstring& name) const;

    const std::wstring& Raw() const { return raw_; }

private:
    CustomActionDataReader() = default;

    std::wstring raw_;
    std::vector<TableRows> tables_;
};

}  // namespace linemender
