// Session calls: properties, scheduling with the action's data, run mode, component states.
#include <stdexcept>

#include "standin/InstallerTestSupport.h"

namespace standin::testing {
namespace {

using InstallerSessionTest = HostInstallerTest;

TEST_F(InstallerSessionTest, UnsetPropertyReadsEmptyAndSetValueReadsBack) {
    UINT result = 1;
    EXPECT_EQ(Property(session_, L"APPDIR", &result), L"");
    EXPECT_EQ(result, ERROR_SUCCESS);
    EXPECT_EQ(MsiSetPropertyW(session_, L"APPDIR", L"C:\\App\\"), ERROR_SUCCESS);
    EXPECT_EQ(Property(session_, L"APPDIR"), L"C:\\App\\");
    EXPECT_EQ(GetProperty(session_, L"APPDIR"), L"C:\\App\\");
    EXPECT_EQ(Property(session_, L"appdir"), L"") << "names are case-sensitive";
}

TEST_F(InstallerSessionTest, SettingEmptyValueRemovesProperty) {
    SetProperty(session_, L"PORT", L"8080");
    EXPECT_EQ(MsiSetPropertyW(session_, L"PORT", L""), ERROR_SUCCESS);
    EXPECT_EQ(GetProperty(session_, L"PORT"), L"");
    SetProperty(session_, L"PORT", L"8080");
    EXPECT_EQ(MsiSetPropertyW(session_, L"PORT", nullptr), ERROR_SUCCESS);
    EXPECT_EQ(GetProperty(session_, L"PORT"), L"");
}

TEST_F(InstallerSessionTest, PropertyCallsRefuseBadHandlesAndNames) {
    const MSIHANDLE record = MsiCreateRecord(1);
    struct Case {
        const char* name;
        MSIHANDLE handle;
        const wchar_t* property;
        UINT result;
    };
    const Case cases[] = {
        {"NoHandle", 0, L"P", ERROR_INVALID_HANDLE},
        {"UnknownHandle", session_ + 1000, L"P", ERROR_INVALID_HANDLE},
        {"RecordHandle", record, L"P", ERROR_INVALID_HANDLE},
        {"NullName", session_, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wchar_t buffer[4] = L"";
        DWORD length = 4;
        EXPECT_EQ(MsiGetPropertyW(c.handle, c.property, buffer, &length), c.result);
        EXPECT_EQ(MsiSetPropertyW(c.handle, c.property, L"v"), c.result);
    }
    EXPECT_EQ(MsiSetPropertyW(session_, L"", L"v"), ERROR_INVALID_PARAMETER);
    MsiCloseHandle(record);
}

TEST_F(InstallerSessionTest, DoActionRecordsTheValueItsPropertyHoldsAtThatMoment) {
    SetProperty(session_, L"QZ_LinemenderRollback", L"data one");
    ASSERT_EQ(MsiDoActionW(session_, L"QZ_LinemenderRollback"), ERROR_SUCCESS);
    SetProperty(session_, L"QZ_LinemenderRollback", L"data two");
    ASSERT_EQ(MsiDoActionW(session_, L"QZ_LinemenderCommit"), ERROR_SUCCESS);

    const std::vector<ScheduledAction> scheduled = ScheduledActions(session_);
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(scheduled[0].name, L"QZ_LinemenderRollback");
    EXPECT_EQ(scheduled[0].data, L"data one");
    EXPECT_EQ(scheduled[1].name, L"QZ_LinemenderCommit");
    EXPECT_EQ(scheduled[1].data, L"");
}

TEST_F(InstallerSessionTest, DoActionOfUndefinedActionIsNotCalled) {
    EXPECT_EQ(MsiDoActionW(session_, L"QZ_Other"), ERROR_FUNCTION_NOT_CALLED);
    EXPECT_EQ(MsiDoActionW(session_, L"qz_linemenderconfig"), ERROR_FUNCTION_NOT_CALLED);
    EXPECT_TRUE(ScheduledActions(session_).empty());
    DefineAction(session_, L"QZ_Other");
    EXPECT_EQ(MsiDoActionW(session_, L"QZ_Other"), ERROR_SUCCESS);
    EXPECT_EQ(MsiDoActionW(session_, L"QZ_LinemenderConfig"), ERROR_SUCCESS);
    EXPECT_EQ(ScheduledActions(session_).size(), 2u);
    EXPECT_EQ(MsiDoActionW(0, L"QZ_LinemenderConfig"), ERROR_INVALID_HANDLE);
}

TEST_F(InstallerSessionTest, ScheduledModeFollowsTheDeferredFlag) {
    EXPECT_FALSE(MsiGetMode(session_, MSIRUNMODE_SCHEDULED));
    SetDeferred(session_, true);
    EXPECT_TRUE(MsiGetMode(session_, MSIRUNMODE_SCHEDULED));
    EXPECT_FALSE(MsiGetMode(session_, MSIRUNMODE_ROLLBACK));
    EXPECT_FALSE(MsiGetMode(0, MSIRUNMODE_SCHEDULED));
    EXPECT_FALSE(MsiGetMode(session_ + 1000, MSIRUNMODE_SCHEDULED));
}

TEST_F(InstallerSessionTest, ComponentStatesAsSetAndUnknownComponentsRefused) {
    SetComponentState(session_, L"MainComp", INSTALLSTATE_ABSENT, INSTALLSTATE_LOCAL);
    INSTALLSTATE installed = INSTALLSTATE_DEFAULT;
    INSTALLSTATE action = INSTALLSTATE_DEFAULT;
    ASSERT_EQ(MsiGetComponentStateW(session_, L"MainComp", &installed, &action), ERROR_SUCCESS);
    EXPECT_EQ(installed, INSTALLSTATE_ABSENT);
    EXPECT_EQ(action, INSTALLSTATE_LOCAL);

    struct Case {
        const char* name;
        MSIHANDLE session;
        const wchar_t* component;
        UINT result;
    };
    SetComponentState(session_, L"", INSTALLSTATE_LOCAL, INSTALLSTATE_LOCAL);
    const Case cases[] = {
        {"UnknownName", session_, L"Other", ERROR_UNKNOWN_COMPONENT},
        {"OtherCase", session_, L"maincomp", ERROR_UNKNOWN_COMPONENT},
        {"EmptyName", session_, L"", ERROR_UNKNOWN_COMPONENT},
        {"NoSession", 0, L"MainComp", ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MsiGetComponentStateW(c.session, c.component, &installed, &action), c.result);
    }
}

TEST_F(InstallerSessionTest, FaultOnNamedSubjectFailsOnlyThatName) {
    SetProperty(session_, L"ProductCode", L"{G}");
    SetProperty(session_, L"Other", L"x");
    FailCallsOn("MsiGetPropertyW", L"ProductCode", ERROR_INVALID_PARAMETER);
    FailCallsOn("MsiDoActionW", L"QZ_LinemenderCommit");
    FailCallsOn("MsiGetComponentStateW", L"MainComp", ERROR_INVALID_HANDLE);
    SetComponentState(session_, L"MainComp", INSTALLSTATE_LOCAL, INSTALLSTATE_LOCAL);
    SetComponentState(session_, L"OtherComp", INSTALLSTATE_LOCAL, INSTALLSTATE_LOCAL);

    UINT result = 0;
    EXPECT_EQ(Property(session_, L"ProductCode", &result), L"");
    EXPECT_EQ(result, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Property(session_, L"Other"), L"x");
    EXPECT_EQ(MsiDoActionW(session_, L"QZ_LinemenderCommit"), ERROR_FUNCTION_FAILED);
    EXPECT_EQ(MsiDoActionW(session_, L"QZ_LinemenderConfig"), ERROR_SUCCESS);
    ASSERT_EQ(ScheduledActions(session_).size(), 1u);
    INSTALLSTATE installed{}, action{};
    EXPECT_EQ(MsiGetComponentStateW(session_, L"MainComp", &installed, &action), ERROR_INVALID_HANDLE);
    EXPECT_EQ(MsiGetComponentStateW(session_, L"OtherComp", &installed, &action), ERROR_SUCCESS);
    EXPECT_EQ(CallCount("MsiGetPropertyW"), 3);
}

TEST_F(InstallerSessionTest, NthCallFaultFailsOnceThenCallsSucceed) {
    SetProperty(session_, L"P", L"v");
    FailNthCall("MsiSetPropertyW", 2);
    EXPECT_EQ(MsiSetPropertyW(session_, L"A", L"1"), ERROR_SUCCESS);
    EXPECT_EQ(MsiSetPropertyW(session_, L"B", L"2"), ERROR_FUNCTION_FAILED);
    EXPECT_EQ(MsiSetPropertyW(session_, L"C", L"3"), ERROR_SUCCESS);
    EXPECT_EQ(GetProperty(session_, L"B"), L"");
    EXPECT_EQ(GetProperty(session_, L"C"), L"3");
}

TEST_F(InstallerSessionTest, ControlOnNonSessionHandleThrows) {
    EXPECT_THROW(SetProperty(0, L"P", L"v"), std::invalid_argument);
    EXPECT_THROW(ScheduledActions(session_ + 1000), std::invalid_argument);
}

}  // namespace
}  // namespace standin::testing
