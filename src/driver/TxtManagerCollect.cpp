// CollectData: the run's properties and, for the configuration phase, its update sets and rules.
#include <memory>
#include <unordered_set>
#include <utility>

#include "driver/TxtManager.h"
#include "msidata/CustomActionData.h"
#include "msidata/PackageTables.h"
#include "session/SessionLogger.h"
#include "session/TextHelpers.h"

namespace linemender {

namespace {

constexpr wchar_t kRowValueSeparator[] = L" | ";

using Row = CustomActionDataReader::Row;

std::wstring RowField(const Row& row, std::size_t index) { return CustomActionDataReader::Field(row, index); }

std::int32_t RowNumber(const Row& row, std::size_t index) { return ParseDecimal(RowField(row, index)); }

void LogRow(const Row& row) {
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

}  // namespace

void TxtManager::CollectData(const CustomActionDataReader& data, Phase phase) {
    DebugLog(L"CollectData start.");
    DebugLog(L"ProductName property");
    ProductCode = data.Property(CarriedProperty::ProductCode);
    RollbackDisabled = !data.Property(CarriedProperty::RollbackDisabled).empty();
    const std::wstring testDirectory = data.Property(CarriedProperty::TestDirectory);
    const std::wstring testFileName = data.Property(CarriedProperty::TestFileName);
    if (phase != Phase::Configuration) return;

    DebugLog(kUpdateSetTable.Name, L" table");
    for (const Row& row : data.Table(kUpdateSetTable)) {
        LogRow(row);
        AddSet(MakeSet(row, testDirectory, testFileName));
    }

    DebugLog(kUpdateRuleTable.Name, L" table");
    for (const Row& row : data.Table(kUpdateRuleTable)) {
        LogRow(row);
        Rules.push_back(MakeRule(row));
        const UpdateRule* rule = Rules.back().get();
        if (UpdateSet* set = FindSet(rule->Set)) set->Rules.push_back(rule);
    }
    DebugLog(L"CollectData stop.");
}

std::size_t TxtManager::CountUpdateSets(const CustomActionDataReader& data) {
    std::unordered_set<std::wstring> keys;
    for (const Row& row : data.Table(kUpdateSetTable)) keys.insert(RowField(row, SetField::Key));
    return keys.size();
}

UpdateSet* TxtManager::FindSet(const std::wstring& key) {
    const auto found = setIndex_.find(key);
    return found == setIndex_.end() ? nullptr : &Sets[found->second];
}

bool TxtManager::AddSet(UpdateSet set) {
    if (setIndex_.contains(set.Key)) return false;
    setIndex_.emplace(set.Key, Sets.size());
    Sets.push_back(std::move(set));
    return true;
}

}  // namespace linemender
