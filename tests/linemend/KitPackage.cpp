#include "KitPackage.h"

namespace linemender::testing {

KitPackage::KitPackage() {
    properties = {{L"ProductCode", L"{6B1E2D8C-0F4A-4E7B-9C31-5A2D7E8F9B10}"}, {L"PORT", L"8080"}};
    customActions = {
        {std::wstring(L"QZ_LinemenderInstall"), 1, std::wstring(L"QZ_Linemender"),
         std::wstring(L"OnLinemenderInstall")},
        {std::wstring(L"QZ_LinemenderConfig"), 11265, std::wstring(L"QZ_Linemender"),
         std::wstring(L"OnLinemenderConfig")},
        {std::wstring(L"QZ_LinemenderRollback"), 11521, std::wstring(L"QZ_Linemender"),
         std::wstring(L"OnLinemenderRollback")},
        {std::wstring(L"QZ_LinemenderCommit"), 11777, std::wstring(L"QZ_Linemender"),
         std::wstring(L"OnLinemenderCommit")},
    };
    sequence = {{L"InstallInitialize", 1500},
                {L"InstallFiles", 4000},
                {L"QZ_LinemenderInstall", 4001},
                {L"InstallFinalize", 6600}};
    setColumns = {{L"Key", L"s72"},       {L"Component", L"s72"},
                  {L"FileName", L"S255"}, {L"ExcludedFileName", L"S255"},
                  {L"Directory", L"S72"}, {L"Options", L"I4"}};
    ruleColumns = {{L"LinemendSet", L"s72"}, {L"FindPattern", L"L0"}, {L"ReplacePattern", L"S0"},
                   {L"Options", L"I4"},      {L"Order", L"I4"},       {L"FileEncoding", L"I2"}};
    sets = {KitSetRow(L"Cfg", L"INSTALLDIR", 1)};
    rules = {KitRuleRow(L"Cfg", L"port=80", L"port=[PORT]", 0, 1)};
}

void KitPackage::SetProperty(const std::wstring& name, const std::wstring& value) {
    for (auto& [key, held] : properties) {
        if (key == name) {
            held = value;
            return;
        }
    }
    properties.emplace_back(name, value);
}

void KitPackage::SetActionType(const std::wstring& action, int type) {
    for (Values& row : customActions) {
        if (std::get<std::wstring>(row[0]) == action) row[1] = type;
    }
}

void KitPackage::Save(MSIHANDLE session, const std::wstring& path) const {
    using standin::AddRow;
    using standin::AddTable;
    AddTable(session, L"Component", {{L"Component", L"s72"}, {L"Directory_", L"s72"}});
    for (const std::wstring& name : components) {
        const auto directory = componentDirectories.find(name);
        AddRow(session, L"Component",
               {name, directory == componentDirectories.end() ? std::wstring(L"INSTALLDIR") : directory->second});
    }
    if (!files.empty()) {
        AddTable(session, L"File", {{L"File", L"s72"}, {L"Component_", L"s72"}, {L"FileName", L"l255"}});
        int number = 0;
        for (const auto& [name, component] : files) {
            AddRow(session, L"File", {L"File" + std::to_wstring(++number), component, name});
        }
    }
    AddTable(session, L"Directory", {{L"Directory", L"s72"}, {L"Directory_Parent", L"S72"}, {L"DefaultDir", L"l255"}});
    for (const std::wstring& name : directories) AddRow(session, L"Directory", {name, {}, std::wstring(L".")});
    AddTable(session, L"Property", {{L"Property", L"s72"}, {L"Value", L"l0"}});
    for (const auto& [name, value] : properties) AddRow(session, L"Property", {name, value});
    AddTable(session, L"Binary", {{L"Name", L"s72"}, {L"Data", L"v0"}});
    AddRow(session, L"Binary", {std::wstring(L"QZ_Linemender"), std::wstring(L"dll")});
    AddTable(session, L"CustomAction",
             {{L"Action", L"s72"}, {L"Type", L"i2"}, {L"Source", L"S72"}, {L"Target", L"S255"}});
    for (const Values& row : customActions) AddRow(session, L"CustomAction", row);
    AddTable(session, L"InstallExecuteSequence", {{L"Action", L"s72"}, {L"Condition", L"S255"}, {L"Sequence", L"I2"}});
    for (const auto& [action, number] : sequence) AddRow(session, L"InstallExecuteSequence", {action, {}, number});
    AddTable(session, L"Error", {{L"Error", L"i2"}, {L"Message", L"L0"}});
    for (const int number : errors) AddRow(session, L"Error", {number, KitErrorText(number)});
    if (hasSetTable) {
        AddTable(session, L"QZ_LinemendSet", setColumns);
        for (const Values& row : sets) AddRow(session, L"QZ_LinemendSet", row);
    }
    if (hasRuleTable) {
        AddTable(session, L"QZ_Linemend", ruleColumns);
        for (const Values& row : rules) AddRow(session, L"QZ_Linemend", row);
    }
    standin::SavePackage(session, path);
}

std::wstring KitErrorText(int number) {
    switch (number) {
        case 4112:
            return L"Could not read the file [2], so it was not updated.";
        case 4116:
            return L"Could not write the updated text to the file [2].";
        case 4158:
            return L"Cannot update the file [2]: its name holds a character that file names may not hold.";
        default:
            return L"A text update rule could not be applied to the file [2], so it was not updated.";
    }
}

Values KitSetRow(const std::wstring& key, const std::wstring& directory, int options, const std::wstring& fileName) {
    return {key, std::wstring(L"MainComp"), fileName, {}, directory, options};
}

Values KitRuleRow(const std::wstring& set, const std::wstring& find, const std::wstring& replace, int options,
                  int order, standin::FieldValue encoding) {
    standin::FieldValue replacement = replace.empty() ? standin::FieldValue{} : standin::FieldValue{replace};
    return {set, find, replacement, options, order, encoding};
}

}  // namespace linemender::testing
