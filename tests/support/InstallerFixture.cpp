#include "support/InstallerFixture.h"

#include "session/SessionLogger.h"

namespace linemender::testing {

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

void InstallerTest::AddUpdateSetTable() {
    if (hasSetTable_) return;
    standin::AddTable(session_, L"QZ_LinemendSet",
                   {{L"Key", L"s72"},
                    {L"Component", L"s72"},
                    {L"FileName", L"S255"},
                    {L"ExcludedFileName", L"S255"},
                    {L"Directory", L"S72"},
                    {L"Options", L"I4"}});
    hasSetTable_ = true;
}

void InstallerTest::AddRuleTable() {
    if (hasRuleTable_) return;
    standin::AddTable(session_, L"QZ_Linemend",
                   {{L"LinemendSet", L"s72"},
                    {L"FindPattern", L"L0"},
                    {L"ReplacePattern", L"S0"},
                    {L"Options", L"I4"},
                    {L"Order", L"I4"},
                    {L"FileEncoding", L"I2"}});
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
