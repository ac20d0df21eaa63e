// The collection: the update sets and rules the custom action data describes, row by row.
#include "msidata/Collection.h"

#include <unordered_set>

#include "msidata/PackageTables.h"
#include "session/SessionLogger.h"
#include "session/TextHelpers.h"

namespace linemender {
namespace {

constexpr wchar_t kRowValueSeparator[] = L" | ";

using Row = CustomActionDataReader::Row;

std::wstring RowField(const Row& row, std::size_t index) {
    return CustomActionDataReader::Field(row, index);
}

std::int32_t RowNumber(const Row& row, std::size_t index) {
    return ParseDecimal(RowField(row, index));
}

}  // namespace

void LogCollectedRow(const Row& row) {
    if (!SessionLogger::Instance().IsOn()) return;
    std::wstring line;
    for (const std::wstring& value : row) {
        if (!line.empty()) line += kRowValueSeparator;
        line += value;
    }
    DebugLog(line);
}

UpdateSet MakeSet(const Row& row, const std::wstring& testDirectory, const std::wstring& testFileName) {
    UpdateSet set;
    set.Key = RowField(row, SetField::Key);
    set.FileName = testFileName.empty() ? RowField(row, SetField::FileName) : testFileName;
    set.ExcludedFileName = RowField(row, SetField::ExcludedFileName);
    set.Directory = testDirectory.empty() ? RowField(row, SetField::Directory) : testDirectory;
    set.Options = RowNumber(row, SetField::Options);
    return set;
}

std::unique_ptr<UpdateRule> MakeRule(const Row& row) {
    auto rule = std::make_unique<UpdateRule>();
    rule->Set = RowField(row, RuleField::LinemendSet);
    rule->Options = RowNumber(row, RuleField::Options);
    rule->Order = RowNumber(row, RuleField::Order);
    if ((rule->Options & RuleOption::ContentBits) != 0) {
        rule->Kind = ContentRule{.Text = RowField(row, RuleField::FindPattern),
                                 .Encoding = EncodingForFileEncoding(RowNumber(row, RuleField::FileEncoding))};
    } else {
        rule->Kind = ReplaceRule{.FindPattern = RowField(row, RuleField::FindPattern),
                                 .ReplacePattern = RowField(row, RuleField::ReplacePattern)};
    }
    return rule;
}

std::size_t CountUpdateSets(const CustomActionDataReader& data) {
    std::unordered_set<std::wstring> keys;
    for (const Row& row : data.Table(kUpdateSetTable)) keys.insert(RowField(row, SetField::Key));
    return keys.size();
}

}  // namespace linemender
