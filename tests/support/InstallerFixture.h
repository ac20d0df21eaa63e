// Fixture for tests that run against an installer session of the stand-in: a clean platform (see
// HostTest) plus one session whose database can be given the package's two update tables and the
// Error table, row by row.
//
//   class MyTest : public linemender::testing::InstallerTest {};
//   TEST_F(MyTest, ...) {
//       AddUpdateSet({.Key = L"Cfg", .Component = L"MainComp", .FileName = L"*.ini",
//                     .Directory = L"APPDIR", .Options = 5});
//       AddRule({.LinemendSet = L"Cfg", .FindPattern = L"port=80", .ReplacePattern = L"port=[PORT]",
//                .Options = 0, .Order = 1});
//       Install(L"MainComp");                       // component being installed locally
//       standin::SetProperty(session_, L"APPDIR", L"C:\\App\\");
//       EnableDebugLog();                           // the atom; takes effect at the next Attach
//       ...
//   }
//
// A row field left out is null. The first row added to a table creates that table with the
// package's columns; AddUpdateSetTable() and friends create an empty table on their own.
#pragma once

#include <string>
#include <vector>

#include "standin/control.h"
#include "support/HostFixture.h"

namespace linemender::testing {

// QZ_LinemendSet: Key s72, Component s72, FileName S255, ExcludedFileName S255, Directory S72,
// Options I4.
struct UpdateSetRow {
    standin::FieldValue Key{};
    standin::FieldValue Component{};
    standin::FieldValue FileName{};
    standin::FieldValue ExcludedFileName{};
    standin::FieldValue Directory{};
    standin::FieldValue Options{};
};

// QZ_Linemend: LinemendSet s72, FindPattern L0, ReplacePattern S0, Options I4, Order I4,
// FileEncoding I2.
struct RuleRow {
    standin::FieldValue LinemendSet{};
    standin::FieldValue FindPattern{};
    standin::FieldValue ReplacePattern{};
    standin::FieldValue Options{};
    standin::FieldValue Order{};
    standin::FieldValue FileEncoding{};
};

// CustomAction: Action s72, Type i2, Source S72, Target S255.
struct CustomActionRow {
    std::wstring Action;
    int Type = 0;
    std::wstring Source;
    std::wstring Target;
};

// The rows of the kit's kit/tables/CustomAction.idt, as a package built with the kit holds them.
std::vector<CustomActionRow> KitCustomActions();

// ActionText: Action s72, Description L0, Template L0.
struct ActionTextRow {
    std::wstring Action;
    std::wstring Description;
    std::wstring Template;
};

// The rows of the kit's kit/tables/ActionText.idt.
std::vector<ActionTextRow> KitActionTexts();

class InstallerTest : public HostTest {
protected:
    void SetUp() override;

    // Replaces session_ by a new, empty session (the old one stays as it was).
    void StartNewSession();
    // For the next case of a table: a clean platform, an empty drive C: and a new session.
    void StartAfresh();

    void AddUpdateSetTable();
    void AddRuleTable();
    void AddErrorTable();  // Error i2, Message L0

    void AddUpdateSet(const UpdateSetRow& row);
    void AddRule(const RuleRow& row);
    void AddError(int number, const std::wstring& message);
    // The CustomAction table, from which the stand-in logs a deferred action it starts.
    void AddCustomActions(const std::vector<CustomActionRow>& rows);
    // The ActionText table, whose Template the stand-in logs a running action's action data with.
    void AddActionTexts(const std::vector<ActionTextRow>& rows);

    // Component states: being installed locally (nothing installed yet), being removed (installed
    // locally now), or present with no action.
    void Install(const std::wstring& component);
    void Uninstall(const std::wstring& component);
    void LeaveAlone(const std::wstring& component);

    // Creates the global debug atom; an Attach after this turns logging on.
    void EnableDebugLog();
    // Creates the atom and attaches the logger to this session under the given action name.
    void AttachWithDebugLog(const std::wstring& actionName = L"QZ_LinemenderInstall");

    MSIHANDLE session_ = 0;

private:
    bool hasSetTable_ = false;
    bool hasRuleTable_ = false;
    bool hasErrorTable_ = false;
};

}  // namespace linemender::testing
