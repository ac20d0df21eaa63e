#include "support/InstallerFixture.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "session/SessionLogger.h"
#include "support/KitTables.h"

namespace linemender::testing {

namespace {

// The rows of one of the kit's table files, each field as wide text (the files are ASCII).
std::vector<std::vector<std::wstring>> KitTableRows(const std::string& table, std::size_t fieldCount) {
    std::ifstream in(LINEMENDER_KIT_TABLES "/" + table + ".idt", std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the kit's " + table + ".idt");
    std::vector<std::vector<std::wstring>> rows;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (n <= 3 || line.empty()) continue;  // column names, types, table and key
        std::vector<std::wstring> fields(1);
        for (char c : line) {
            if (c == '\t') {
                fields.emplace_back();
            } else {
                fields.back().push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
            }
        }
        if (fields.size() != fieldCount) throw std::runtime_error("the kit's " + table + ".idt: wrong field count");
        rows.push_back(std::move(fields));
    }
    return rows;
}

}  // namespace

std::vector<CustomActionRow> KitCustomActions() {
    std::vector<CustomActionRow> rows;
    for (const std::vector<std::wstring>& fields : KitTableRows("CustomAction", 4)) {
        rows.push_back({fields[0], std::stoi(fields[1]), fields[2], fields[3]});
    }
    return rows;
}

std::vector<ActionTextRow> KitActionTexts() {
    std::vector<ActionTextRow> rows;
    for (const std::vector<std::wstring>& fields : KitTableRows("ActionText", 3)) {
        rows.push_back({fields[0], fields[1], fields[2]});
    }
    return rows;
}

void InstallerTest::SetUp() {
    HostTest::SetUp();
    StartNewSession();
}

void InstallerTest::StartNewSession() {
    session_ = standin::CreateSession();
    hasSetTable_ = false;
    hasRuleTable_ = false;
    hasErrorTable_ = false;
}

void InstallerTest::StartAfresh() {
    standin::ResetPlatform();
    standin::MapDrive(L'C', root_);
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    StartNewSession();
}

void InstallerTest::AddUpdateSetTable() {
    if (hasSetTable_) return;
    testing::AddSetTable(session_);
    hasSetTable_ = true;
}

void InstallerTest::AddRuleTable() {
    if (hasRuleTable_) return;
    testing::AddRuleTable(session_);
    hasRuleTable_ = true;
}

void InstallerTest::AddErrorTable() {
    if (hasErrorTable_) return;
    standin::AddTable(session_, L"Error", {{L"Error", L"i2"}, {L"Message", L"L0"}});
    hasErrorTable_ = true;
}

void InstallerTest::AddUpdateSet(const UpdateSetRow& row) {
    AddUpdateSetTable();
    standin::AddRow(session_, L"QZ_LinemendSet",
                    {row.Key, row.Component, row.FileName, row.ExcludedFileName, row.Directory, row.Options});
}

void InstallerTest::AddRule(const RuleRow& row) {
    AddRuleTable();
    standin::AddRow(session_, L"QZ_Linemend",
                    {row.LinemendSet, row.FindPattern, row.ReplacePattern, row.Options, row.Order, row.FileEncoding});
}

void InstallerTest::AddError(int number, const std::wstring& message) {
    AddErrorTable();
    standin::AddRow(session_, L"Error", {number, message});
}

void InstallerTest::AddCustomActions(const std::vector<CustomActionRow>& rows) {
    standin::AddTable(session_, L"CustomAction",
                      {{L"Action", L"s72"}, {L"Type", L"i2"}, {L"Source", L"S72"}, {L"Target", L"S255"}});
    for (const CustomActionRow& row : rows) {
        standin::AddRow(session_, L"CustomAction", {row.Action, row.Type, row.Source, row.Target});
    }
}

void InstallerTest::AddActionTexts(const std::vector<ActionTextRow>& rows) {
    standin::AddTable(session_, L"ActionText", {{L"Action", L"s72"}, {L"Description", L"L0"}, {L"Template", L"L0"}});
    for (const ActionTextRow& row : rows) {
        standin::AddRow(session_, L"ActionText", {row.Action, row.Description, row.Template});
    }
}

void InstallerTest::Install(const std::wstring& component) {
    standin::SetComponentState(session_, component, INSTALLSTATE_ABSENT, INSTALLSTATE_LOCAL);
}

void InstallerTest::Uninstall(const std::wstring& component) {
    standin::SetComponentState(session_, component, INSTALLSTATE_LOCAL, INSTALLSTATE_ABSENT);
}

void InstallerTest::LeaveAlone(const std::wstring& component) {
    standin::SetComponentState(session_, component, INSTALLSTATE_LOCAL, INSTALLSTATE_UNKNOWN);
}

void InstallerTest::EnableDebugLog() {
    standin::AddGlobalAtom(L"QZ_DebugLog");
}

void InstallerTest::AttachWithDebugLog(const std::wstring& actionName) {
    EnableDebugLog();
    SessionLogger::Instance().Attach(session_, actionName);
}

}  // namespace linemender::testing
