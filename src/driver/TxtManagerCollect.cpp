// CollectData: the run's properties and, for the configuration phase, its update sets and rules.
#include <utility>

#include "driver/Examine.h"
#include "driver/TxtManager.h"
#include "files/Discovery.h"
#include "msidata/Collection.h"
#include "msidata/CustomActionData.h"
#include "msidata/PackageTables.h"
#include "session/SessionLogger.h"

namespace linemender {

using Row = CustomActionDataReader::Row;

void TxtManager::CollectData(const CustomActionDataReader& data, Phase phase) {
    DebugLog(L"CollectData start.");
    DebugLog(L"ProductName property");
    ProductCode = data.Property(CarriedProperty::ProductCode);
    RollbackDisabled = !data.Property(CarriedProperty::RollbackDisabled).empty();
    const std::wstring testDirectory = data.Property(CarriedProperty::TestDirectory);
    const std::wstring testFileName = data.Property(CarriedProperty::TestFileName);
    if (phase != Phase::Configuration) {
        // Rollback and commit act only in the sets' folders, by the rule the configuration applied.
        for (const Row& row : data.Table(kUpdateSetTable)) AddSet(MakeSet(row, testDirectory, testFileName));
        return;
    }

    DebugLog(kUpdateSetTable.Name, L" table");
    for (const Row& row : data.Table(kUpdateSetTable)) {
        LogCollectedRow(row);
        AddSet(MakeSet(row, testDirectory, testFileName));
    }

    DebugLog(kUpdateRuleTable.Name, L" table");
    for (const Row& row : data.Table(kUpdateRuleTable)) {
        LogCollectedRow(row);
        Rules.push_back(MakeRule(row));
        const UpdateRule* rule = Rules.back().get();
        if (UpdateSet* set = FindSet(rule->Set)) set->Rules.push_back(rule);
    }
    DebugLog(L"CollectData stop.");
}

std::vector<std::wstring> TxtManager::ResolveSetFolders() {
    std::vector<std::wstring> folders;
    for (UpdateSet& set : Sets) {
        if (set.FinalFolder.empty() && MakeSetFolderFull(set)) ResolveSetFolder(set);
        if (!set.FinalFolder.empty()) folders.push_back(set.FinalFolder);
    }
    return folders;
}

std::vector<std::wstring> TxtManager::ResolvedSetFolders() const {
    std::vector<std::wstring> folders;
    for (const UpdateSet& set : Sets) {
        if (!set.FinalFolder.empty()) folders.push_back(set.FinalFolder);
    }
    return folders;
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
