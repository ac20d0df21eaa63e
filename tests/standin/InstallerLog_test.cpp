// The installation log: property changes, actions, script operations and messages, with what
// MsiHiddenProperties and the hide-target bit keep out of it.
#include <gmock/gmock.h>

#include "standin/InstallerTestSupport.h"

namespace standin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class InstallerLogTest : public HostInstallerTest {
protected:
    void AddCustomActions(const std::vector<std::vector<FieldValue>>& rows) {
        AddTable(session_, L"CustomAction",
                 {{L"Action", L"s72"}, {L"Type", L"i2"}, {L"Source", L"S72"}, {L"Target", L"S255"}});
        for (const auto& row : rows) AddRow(session_, L"CustomAction", row);
    }
};

TEST_F(InstallerLogTest, PropertyChangesAreLoggedWithTheirValues) {
    SetProperty(session_, L"PORT", L"80");  // setup is not logged
    ASSERT_EQ(MsiSetPropertyW(session_, L"NEWPROP", L"a"), ERROR_SUCCESS);
    ASSERT_EQ(MsiSetPropertyW(session_, L"PORT", L"8080"), ERROR_SUCCESS);
    ASSERT_EQ(MsiSetPropertyW(session_, L"PORT", L"8080"), ERROR_SUCCESS);  // no change, no line
    ASSERT_EQ(MsiSetPropertyW(session_, L"NEWPROP", L""), ERROR_SUCCESS);
    ASSERT_EQ(MsiSetPropertyW(session_, L"UNSET", L""), ERROR_SUCCESS);  // nothing to delete
    EXPECT_THAT(
        InstallerLog(session_),
        ElementsAre(L"PROPERTY CHANGE: Adding NEWPROP property. Its value is 'a'.",
                    L"PROPERTY CHANGE: Modifying PORT property. Its current value is '80'. Its new value: '8080'.",
                    L"PROPERTY CHANGE: Deleting NEWPROP property. Its current value is 'a'."));
}

TEST_F(InstallerLogTest, PropertiesListedInMsiHiddenPropertiesAtTheChangeAreMasked) {
    struct Case {
        const char* name;
        const wchar_t* hidden;  // MsiHiddenProperties when PASS changes
        bool masked;
    };
    const Case cases[] = {
        {"AloneInTheList", L"PASS", true},
        {"AmongOthers", L"A;PASS;B", true},
        {"LastAfterSeparator", L"A;PASS", true},
        {"OtherCase", L"pass", false},
        {"LongerName", L"PASSWORD", false},
        {"NotListed", L"A;B", false},
        {"NoList", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPlatform();
        session_ = CreateSession();
        SetProperty(session_, L"MsiHiddenProperties", c.hidden);
        ASSERT_EQ(MsiSetPropertyW(session_, L"PASS", L"s3cr3t"), ERROR_SUCCESS);
        ASSERT_EQ(MsiSetPropertyW(session_, L"PASS", L"n3w"), ERROR_SUCCESS);
        ASSERT_EQ(MsiSetPropertyW(session_, L"PASS", L""), ERROR_SUCCESS);
        const std::wstring first = c.masked ? L"**********" : L"s3cr3t";
        const std::wstring second = c.masked ? L"**********" : L"n3w";
        EXPECT_THAT(InstallerLog(session_),
                    ElementsAre(L"PROPERTY CHANGE: Adding PASS property. Its value is '" + first + L"'.",
                                L"PROPERTY CHANGE: Modifying PASS property. Its current value is '" + first +
                                    L"'. Its new value: '" + second + L"'.",
                                L"PROPERTY CHANGE: Deleting PASS property. Its current value is '" + second + L"'."));
        EXPECT_EQ(GetProperty(session_, L"PASS"), L"") << "hiding changes the log, not the property";
    }
}

TEST_F(InstallerLogTest, AListingMadeAfterAChangeDoesNotMaskIt) {
    ASSERT_EQ(MsiSetPropertyW(session_, L"PASS", L"s3cr3t"), ERROR_SUCCESS);
    ASSERT_EQ(MsiSetPropertyW(session_, L"MsiHiddenProperties", L"PASS"), ERROR_SUCCESS);
    ASSERT_EQ(MsiSetPropertyW(session_, L"PASS", L""), ERROR_SUCCESS);
    EXPECT_THAT(InstallerLog(session_),
                ElementsAre(L"PROPERTY CHANGE: Adding PASS property. Its value is 's3cr3t'.",
                            L"PROPERTY CHANGE: Adding MsiHiddenProperties property. Its value is 'PASS'.",
                            L"PROPERTY CHANGE: Deleting PASS property. Its current value is '**********'."));
}

TEST_F(InstallerLogTest, ActionsAndMessagesJoinTheLogInOrder) {
    ASSERT_EQ(MsiSetPropertyW(session_, L"QZ_LinemenderConfig", L"data"), ERROR_SUCCESS);
    ASSERT_EQ(MsiDoActionW(session_, L"QZ_LinemenderConfig"), ERROR_SUCCESS);
    ASSERT_EQ(MsiDoActionW(session_, L"Undefined"), static_cast<UINT>(ERROR_FUNCTION_NOT_CALLED));
    OwnedHandle record(MakeRecord({std::wstring(L"a line")}));
    MsiProcessMessage(session_, INSTALLMESSAGE_INFO, record.Get());
    EXPECT_THAT(InstallerLog(session_),
                ElementsAre(L"PROPERTY CHANGE: Adding QZ_LinemenderConfig property. Its value is 'data'.",
                            L"Doing action: QZ_LinemenderConfig", L"a line"));
    EXPECT_THAT(LogLines(session_), ElementsAre(L"a line"));
}

TEST_F(InstallerLogTest, DeferredActionStartsWithItsDataAndLogsItUnlessTheTargetIsHidden) {
    AddCustomActions({{std::wstring(L"Plain"), 3073, std::wstring(L"Bin"), std::wstring(L"OnPlain")},
                      {std::wstring(L"Hidden"), 3073 + 0x2000, std::wstring(L"Bin"), std::wstring(L"OnHidden")},
                      {std::wstring(L"HiddenRollback"), 3329 + 0x2000, std::wstring(L"Bin"), std::wstring(L"OnBack")}});
    struct Case {
        const char* name;
        const wchar_t* action;
        const wchar_t* line;
    };
    const Case cases[] = {
        {"Plain", L"Plain",
         L"Executing op: CustomActionSchedule(Action=Plain,ActionType=3073,Source=Bin,Target=OnPlain,"
         L"CustomActionData=pass=s3cr3t)"},
        {"Hidden", L"Hidden",
         L"Executing op: CustomActionSchedule(Action=Hidden,ActionType=11265,Source=Bin,Target=**********,)"},
        {"HiddenRollback", L"HiddenRollback",
         L"Executing op: CustomActionSchedule(Action=HiddenRollback,ActionType=11521,Source=Bin,"
         L"Target=**********,)"},
        {"NoRow", L"Unknown",
         L"Executing op: CustomActionSchedule(Action=Unknown,ActionType=0,Source=,Target=,CustomActionData=pass=s3cr3t)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MSIHANDLE deferred = StartDeferredAction(session_, {c.action, L"pass=s3cr3t"});
        EXPECT_THAT(InstallerLog(deferred), ElementsAre(c.line));
        EXPECT_EQ(GetProperty(deferred, L"CustomActionData"), L"pass=s3cr3t");
        EXPECT_EQ(MsiGetMode(deferred, MSIRUNMODE_SCHEDULED), TRUE);
    }
    EXPECT_THAT(InstallerLog(session_), IsEmpty());
}

TEST_F(InstallerLogTest, DeferredActionWorksOnThePackagesDatabase) {
    AddTable(session_, L"Error", {{L"Error", L"i2"}, {L"Message", L"L0"}});
    AddRow(session_, L"Error", {4112, std::wstring(L"Could not read [2].")});
    const MSIHANDLE deferred = StartDeferredAction(session_, {L"QZ_LinemenderConfig", L"data"});
    OwnedHandle record(MakeRecord({std::monostate{}, 4112, std::wstring(L"C:\\a.ini")}));
    MsiProcessMessage(deferred, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | 0x10), record.Get());
    const auto log = InstallerLog(deferred);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], L"Could not read C:\\a.ini.");
}

}  // namespace
}  // namespace standin::testing
