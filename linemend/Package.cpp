#include "Package.h"

#include "TableNames.h"
#include "msidata/HiddenProperties.h"
#include "session/TextHelpers.h"

namespace linemender::check {
namespace {

// Custom action types whose Source names a property or directory the action sets.
constexpr std::int32_t kTypeBaseMask = 0x3F;
constexpr std::int32_t kTypeSetDirectory = 35;
constexpr std::int32_t kTypeSetProperty = 51;

std::optional<std::int32_t> OptionalNumber(const std::wstring& text) {
    if (text.empty()) return std::nullopt;
    return ParseDecimal(text);
}

std::set<std::wstring> ColumnValues(MSIHANDLE database, const std::wstring& table, const std::wstring& column) {
    std::set<std::wstring> values;
    for (const TableRow& row : ReadTableContent(database, table).Rows) {
        const std::wstring value = row.GetValue(column);
        if (!value.empty()) values.insert(value);
    }
    return values;
}

}  // namespace

TableContent ReadTableContent(MSIHANDLE database, const std::wstring& name, const std::vector<std::wstring>& orderBy) {
    TableContent content;
    MsiTableReader reader(database);
    reader.ReadTable(name, orderBy);
    // A table that is missing fails the query, so the reader is no longer usable.
    content.Present = reader.Usable();
    content.Columns = reader.ColumnNames();
    content.Kinds = reader.ColumnTypes();
    content.Rows = reader.Rows();
    return content;
}

bool Package::Open(const std::wstring& path, UINT& error) {
    error = MsiOpenDatabaseW(path.c_str(), MSIDBOPEN_READONLY, database_.Receive());
    if (error != ERROR_SUCCESS) return false;
    // The session works on the database opened read-only above, named by its handle.
    const std::wstring handleText = L"#" + UnsignedDecimal(database_.Get());
    error = MsiOpenPackageExW(handleText.c_str(), MSIOPENPACKAGEFLAGS_IGNOREMACHINESTATE, session_.Receive());
    return error == ERROR_SUCCESS;
}

PackageFacts Package::ReadFacts() const {
    const MSIHANDLE database = database_.Get();
    PackageFacts facts;
    facts.Sets = ReadTableContent(database, kSetTableName);
    facts.Rules = ReadTableContent(database, kRuleTableName, {RuleColumn(RuleField::Order)});
    facts.Components = ColumnValues(database, L"Component", L"Component");
    facts.Directories = ColumnValues(database, L"Directory", L"Directory");
    facts.Binaries = ColumnValues(database, L"Binary", L"Name");

    for (const TableRow& row : ReadTableContent(database, L"Property").Rows) {
        facts.Properties[row.GetValue(L"Property")] = row.GetValue(L"Value");
    }
    // Read as the immediate action reads the list, so the check warns of what the DLL hides.
    facts.HiddenProperties = ListedNames(facts.Properties[kHiddenPropertiesProperty]);
    if (facts.Properties[kHiddenPropertiesProperty].empty()) facts.Properties.erase(kHiddenPropertiesProperty);

    const TableContent actions = ReadTableContent(database, L"CustomAction");
    facts.HasCustomActionTable = actions.Present;
    for (const TableRow& row : actions.Rows) {
        CustomActionRow action{OptionalNumber(row.GetValue(L"Type")), row.GetValue(L"Source"), row.GetValue(L"Target")};
        const std::int32_t base = action.Type.value_or(0) & kTypeBaseMask;
        if (base == kTypeSetProperty || base == kTypeSetDirectory) facts.SetDuringInstallation.insert(action.Source);
        facts.CustomActions[row.GetValue(L"Action")] = std::move(action);
    }
    for (const std::wstring& table : {std::wstring(L"AppSearch"), std::wstring(L"Control")}) {
        for (const std::wstring& name : ColumnValues(database, table, L"Property"))
            facts.SetDuringInstallation.insert(name);
    }

    const TableContent sequence = ReadTableContent(database, L"InstallExecuteSequence");
    facts.HasSequenceTable = sequence.Present;
    for (const TableRow& row : sequence.Rows) {
        facts.ExecuteSequence[row.GetValue(L"Action")] = OptionalNumber(row.GetValue(L"Sequence"));
    }

    const TableContent errors = ReadTableContent(database, L"Error");
    facts.HasErrorTable = errors.Present;
    for (const TableRow& row : errors.Rows) {
        if (const std::optional<std::int32_t> number = OptionalNumber(row.GetValue(L"Error"))) {
            facts.ErrorNumbers.insert(*number);
        }
    }
    return facts;
}

}  // namespace linemender::check
