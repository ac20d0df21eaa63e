#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "actions/Exports.h"
#include "session/SessionLogger.h"
#include "standin/control.h"
#include "support/InstallerFixture.h"
#include "support/LogLines.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr wchar_t kRollback[] = L"QZ_LinemenderRollback";
constexpr wchar_t kCommit[] = L"QZ_LinemenderCommit";
constexpr wchar_t kConfig[] = L"QZ_LinemenderConfig";

// ␁ ␂ ␃ stand for the three separators.
std::wstring Shown(std::wstring_view shown) {
    std::wstring text(shown);
    for (wchar_t& c : text) {
        if (c >= L'\u2401' && c <= L'\u2403') c = static_cast<wchar_t>(c - L'\u2400');
    }
    return text;
}

const std::wstring kProperties = Shown(L"ProductCode␁{6F1A2B3C-0000-4D5E-8F90-A1B2C3D4E5F6}␂RollbackDisabled␁␂"
                                       L"QZ_TEST_LINEMEND_FILE_NAME␁␂QZ_TEST_LINEMEND_DIRECTORY␁");
const std::wstring kSelectedText = kProperties + Shown(L"␃Cfg␁MainComp␁*.ini␁␁C:\\App\\␁5␃Cfg␁port=80␁port=8080␁0␁1␁");

std::vector<std::wstring> Names(const std::vector<standin::ScheduledAction>& actions) {
    std::vector<std::wstring> names;
    for (const standin::ScheduledAction& action : actions) names.push_back(action.name);
    return names;
}

class ImmediateActionsTest : public testing::InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        AddPackage();
    }

    // The package and properties of the worked example of the data format.
    void AddPackage() {
        standin::SetProperty(session_, L"ProductCode", L"{6F1A2B3C-0000-4D5E-8F90-A1B2C3D4E5F6}");
        standin::SetProperty(session_, L"APPDIR", L"C:\\App\\");
        standin::SetProperty(session_, L"PORT", L"8080");
        AddUpdateSet(
            {.Key = L"Cfg", .Component = L"MainComp", .FileName = L"*.ini", .Directory = L"APPDIR", .Options = 5});
        AddRule({.LinemendSet = L"Cfg",
                 .FindPattern = L"port=80",
                 .ReplacePattern = L"port=[PORT]",
                 .Options = 0,
                 .Order = 1});
    }
};

TEST_F(ImmediateActionsTest, InstallSchedulesRollbackCommitThenConfigWithOneText) {
    Install(L"MainComp");
    EnableDebugLog();
    EXPECT_EQ(OnLinemenderInstall(session_), ERROR_SUCCESS);

    const auto scheduled = standin::ScheduledActions(session_);
    EXPECT_THAT(Names(scheduled), ElementsAre(kRollback, kCommit, kConfig));
    for (const standin::ScheduledAction& action : scheduled) EXPECT_EQ(action.data, kSelectedText) << action.name;
    for (const wchar_t* action : {kRollback, kCommit, kConfig}) EXPECT_EQ(standin::GetProperty(session_, action), L"");

    const auto lines = standin::LogLines(session_);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), L"QZ_LinemenderInstall: OnLinemenderInstall start.");
    EXPECT_EQ(lines.back(), L"QZ_LinemenderInstall: OnLinemenderInstall end.");
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

TEST_F(ImmediateActionsTest, NothingSelectedStillSchedulesThePropertyTableAndTwoEmptyTables) {
    StartNewSession();
    standin::SetProperty(session_, L"ProductCode", L"{6F1A2B3C-0000-4D5E-8F90-A1B2C3D4E5F6}");
    EXPECT_EQ(OnLinemenderInstall(session_), ERROR_SUCCESS);
    const auto scheduled = standin::ScheduledActions(session_);
    ASSERT_EQ(scheduled.size(), 3u);
    for (const standin::ScheduledAction& action : scheduled) EXPECT_EQ(action.data, kProperties + Shown(L"␃␃"));
}

TEST_F(ImmediateActionsTest, AddsAFixedShareOfTicksPerScheduledSetToTheProgressTotal) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::wstring, std::wstring>> sets;  // key, component
        int ticks;                                                // added to the total; 0: no message
    };
    const Case cases[] = {
        {"one set", {{L"Cfg", L"MainComp"}}, 100000},
        {"three sets, one not selected",
         {{L"Cfg", L"MainComp"}, {L"Two", L"MainComp"}, {L"Off", L"OtherComp"}, {L"Three", L"MainComp"}},
         300000},
        // The configuration action keeps the first row of a key, so the key is counted once.
        {"a key given twice", {{L"Cfg", L"MainComp"}, {L"Cfg", L"MainComp"}}, 100000},
        {"nothing selected", {{L"Off", L"OtherComp"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        Install(L"MainComp");
        LeaveAlone(L"OtherComp");
        standin::SetProperty(session_, L"APPDIR", L"C:\\App\\");
        for (const auto& [key, component] : c.sets) {
            AddUpdateSet(
                {.Key = key, .Component = component, .FileName = L"*.ini", .Directory = L"APPDIR", .Options = 1});
        }
        EXPECT_EQ(OnLinemenderInstall(session_), ERROR_SUCCESS);
        const auto progress = testing::ProgressMessages(session_);
        if (c.ticks == 0) {
            EXPECT_THAT(progress, IsEmpty());
            continue;
        }
        ASSERT_EQ(progress.size(), 1u);
        EXPECT_EQ(progress[0].type, INSTALLMESSAGE_PROGRESS);
        EXPECT_EQ(progress[0].fields, (std::vector<standin::FieldValue>{std::monostate{}, 3, c.ticks}));
    }
}

TEST_F(ImmediateActionsTest, ACancelAnsweredToTheTicksEndsWith1602BeforeAnythingIsScheduled) {
    Install(L"MainComp");
    standin::CancelAtProgressMessage(session_, 1);
    EXPECT_EQ(OnLinemenderInstall(session_), ERROR_INSTALL_USEREXIT);
    EXPECT_THAT(standin::ScheduledActions(session_), IsEmpty());
    EXPECT_THAT(testing::ReportedMessages(session_), IsEmpty());
}

TEST_F(ImmediateActionsTest, UnselectedSetIsLeftOutButItsRuleIsScheduled) {
    LeaveAlone(L"MainComp");
    EXPECT_EQ(OnLinemenderInstall(session_), ERROR_SUCCESS);
    const auto scheduled = standin::ScheduledActions(session_);
    ASSERT_EQ(scheduled.size(), 3u);
    EXPECT_EQ(scheduled[2].data, kProperties + Shown(L"␃␃Cfg␁port=80␁port=8080␁0␁1␁"));
}

TEST_F(ImmediateActionsTest, FailedSchedulingStopsAtTheFailedActionWith1603) {
    struct Case {
        const char* name;
        const char* function;
        const wchar_t* action;
        int nth;  // MsiSetPropertyW: 1 sets the text, 2 empties the property
        std::vector<std::wstring> scheduled;
        int doActionCalls;  // the attempts, failed one included: none after it
        int setPropertyCalls;
        bool propertyKeepsText;
    };
    const Case cases[] = {
        {"rollback text not set", "MsiSetPropertyW", kRollback, 1, {}, 0, 1, false},
        {"rollback not scheduled", "MsiDoActionW", kRollback, 1, {}, 1, 1, true},
        {"rollback property not emptied", "MsiSetPropertyW", kRollback, 2, {kRollback}, 1, 2, true},
        {"commit text not set", "MsiSetPropertyW", kCommit, 1, {kRollback}, 1, 3, false},
        {"commit not scheduled", "MsiDoActionW", kCommit, 1, {kRollback}, 2, 3, true},
        {"commit property not emptied", "MsiSetPropertyW", kCommit, 2, {kRollback, kCommit}, 2, 4, true},
        {"config text not set", "MsiSetPropertyW", kConfig, 1, {kRollback, kCommit}, 2, 5, false},
        {"config not scheduled", "MsiDoActionW", kConfig, 1, {kRollback, kCommit}, 3, 5, true},
        {"config property not emptied", "MsiSetPropertyW", kConfig, 2, {kRollback, kCommit, kConfig}, 3, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        AddPackage();
        Install(L"MainComp");
        EnableDebugLog();
        standin::ClearFaults();
        standin::InjectFault({.function = c.function, .subject = c.action, .nth = c.nth});
        const int doActionCallsBefore = standin::CallCount("MsiDoActionW");
        const int setPropertyCallsBefore = standin::CallCount("MsiSetPropertyW");

        EXPECT_EQ(OnLinemenderInstall(session_), ERROR_INSTALL_FAILURE);
        EXPECT_EQ(Names(standin::ScheduledActions(session_)), c.scheduled);
        EXPECT_EQ(standin::CallCount("MsiDoActionW") - doActionCallsBefore, c.doActionCalls);
        EXPECT_EQ(standin::GetProperty(session_, c.action), c.propertyKeepsText ? kSelectedText : L"");
        EXPECT_EQ(standin::CallCount("MsiSetPropertyW") - setPropertyCallsBefore, c.setPropertyCalls);
        const auto lines = standin::LogLines(session_);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), L"QZ_LinemenderInstall: OnLinemenderInstall start.");
        EXPECT_NE(lines.back(), L"QZ_LinemenderInstall: OnLinemenderInstall end.");
        EXPECT_EQ(standin::OpenHandleCount(), 0);
    }
}

TEST_F(ImmediateActionsTest, WithoutTheDebugAtomNoLineIsWritten) {
    Install(L"MainComp");
    EXPECT_EQ(OnLinemenderInstall(session_), ERROR_SUCCESS);
    EXPECT_EQ(TestLinemendDataReader(session_), ERROR_SUCCESS);
    EXPECT_THAT(standin::LogLines(session_), IsEmpty());
    EXPECT_THAT(testing::ReportedMessages(session_), IsEmpty());
    EXPECT_EQ(standin::ScheduledActions(session_).size(), 3u);
}

TEST_F(ImmediateActionsTest, ScheduleDeferredActionHandsOverTheDataAndLogsNothing) {
    AttachWithDebugLog();
    EXPECT_TRUE(ScheduleDeferredAction(session_, kCommit, L"data"));
    const auto scheduled = standin::ScheduledActions(session_);
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].name, kCommit);
    EXPECT_EQ(scheduled[0].data, L"data");
    EXPECT_EQ(standin::GetProperty(session_, kCommit), L"");
    EXPECT_THAT(standin::LogLines(session_), IsEmpty());

    EXPECT_FALSE(ScheduleDeferredAction(session_, L"QZ_NotInThePackage", L"data"));
    EXPECT_EQ(standin::GetProperty(session_, L"QZ_NotInThePackage"), L"data");
}

// Lines of the installation log that hold the text.
std::vector<std::wstring> LinesHolding(MSIHANDLE session, std::wstring_view text) {
    std::vector<std::wstring> found;
    for (const std::wstring& line : standin::InstallerLog(session)) {
        if (line.find(text) != std::wstring::npos) found.push_back(line);
    }
    return found;
}

constexpr wchar_t kSecret[] = L"S3cr3tPw";
constexpr wchar_t kOurNames[] = L"QZ_LinemenderRollback;QZ_LinemenderCommit;QZ_LinemenderConfig";

class HiddenRuleTest : public ImmediateActionsTest {
protected:
    // A second set whose rule carries the hidden DBPASS; MsiHiddenProperties as the author left it.
    void AddSecretRule(const std::wstring& hidden, const std::wstring& replacement = L"password=[DBPASS]") {
        standin::SetProperty(session_, L"DBPASS", kSecret);
        standin::SetProperty(session_, L"PTR", L"DBPASS");
        standin::SetProperty(session_, L"DEEP", L"PTR");
        standin::SetProperty(session_, L"MsiHiddenProperties", hidden);
        AddUpdateSet(
            {.Key = L"Db", .Component = L"MainComp", .FileName = L"db.ini", .Directory = L"APPDIR", .Options = 1});
        AddRule({.LinemendSet = L"Db",
                 .FindPattern = L"password=x",
                 .ReplacePattern = replacement,
                 .Options = 0,
                 .Order = 2});
        Install(L"MainComp");
    }
};

TEST_F(HiddenRuleTest, ARuleNamingAHiddenPropertyListsTheThreeDataPropertiesBeforeTheyAreSet) {
    AddSecretRule(L"DBPASS");
    EXPECT_EQ(OnLinemenderInstall(session_), ERROR_SUCCESS);

    EXPECT_EQ(standin::GetProperty(session_, L"MsiHiddenProperties"), std::wstring(L"DBPASS;") + kOurNames);
    const auto log = standin::InstallerLog(session_);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), std::wstring(L"PROPERTY CHANGE: Modifying MsiHiddenProperties property. Its current value "
                                        L"is 'DBPASS'. Its new value: 'DBPASS;") +
                               kOurNames + L"'.");
    EXPECT_THAT(LinesHolding(session_, kSecret), IsEmpty());
    EXPECT_THAT(LinesHolding(session_, L"'**********'"), ::testing::SizeIs(6)) << "each action's set and empty";

    // The data itself is as ever: the deferred actions need the value.
    const std::wstring data = kProperties + Shown(L"␃Cfg␁MainComp␁*.ini␁␁C:\\App\\␁5␂Db␁MainComp␁db.ini␁␁"
                                                  L"C:\\App\\␁1␃Cfg␁port=80␁port=8080␁0␁1␁␂"
                                                  L"Db␁password=x␁password=S3cr3tPw␁0␁2␁");
    const auto scheduled = standin::ScheduledActions(session_);
    EXPECT_THAT(Names(scheduled), ElementsAre(kRollback, kCommit, kConfig));
    for (const standin::ScheduledAction& action : scheduled) EXPECT_EQ(action.data, data) << action.name;
}

// The installer formats inner brackets first and reads their result as a name, so a rule reaches
// the secret through a property that names it, at any depth.
TEST_F(HiddenRuleTest, ARuleReachingAHiddenPropertyThroughNestedReferencesListsTheDataProperties) {
    struct Case {
        const char* name;
        const wchar_t* replacement;
    };
    const Case cases[] = {{"OnePointer", L"password=[[PTR]]"}, {"TwoPointers", L"password=[[[DEEP]]]"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        AddPackage();
        AddSecretRule(L"DBPASS", c.replacement);
        EXPECT_EQ(OnLinemenderInstall(session_), ERROR_SUCCESS);
        EXPECT_EQ(standin::GetProperty(session_, L"MsiHiddenProperties"), std::wstring(L"DBPASS;") + kOurNames);
        EXPECT_THAT(LinesHolding(session_, kSecret), IsEmpty());
        const auto scheduled = standin::ScheduledActions(session_);
        ASSERT_EQ(scheduled.size(), 3u);
        EXPECT_NE(scheduled[0].data.find(L"password=S3cr3tPw"), std::wstring::npos) << "the file still gets the value";
    }
}

TEST_F(HiddenRuleTest, APackageWhoseRulesNameNoHiddenPropertyIsLeftAsItIs) {
    struct Case {
        const char* name;
        const wchar_t* hidden;
        bool secretRule;
        bool secretLogged;
    };
    const std::wstring kitBuilt = std::wstring(L"DBPASS;") + kOurNames;
    const Case cases[] = {
        {"NothingHidden", L"", false, false},
        {"OtherPropertyHidden", L"OTHER", false, false},
        {"SecretNotHidden", L"OTHER", true, true},
        {"KitListedOurs", kitBuilt.c_str(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        AddPackage();
        standin::SetProperty(session_, L"DBPASS", kSecret);
        standin::SetProperty(session_, L"MsiHiddenProperties", c.hidden);
        if (c.secretRule) {
            AddRule({.LinemendSet = L"Cfg",
                     .FindPattern = L"password=x",
                     .ReplacePattern = L"password=[DBPASS]",
                     .Options = 0,
                     .Order = 2});
        }
        Install(L"MainComp");
        const int setsBefore = standin::CallCount("MsiSetPropertyW");

        EXPECT_EQ(OnLinemenderInstall(session_), ERROR_SUCCESS);
        EXPECT_EQ(standin::GetProperty(session_, L"MsiHiddenProperties"), c.hidden);
        EXPECT_EQ(standin::CallCount("MsiSetPropertyW") - setsBefore, 6) << "set and empty each, nothing else";
        EXPECT_THAT(LinesHolding(session_, L"MsiHiddenProperties"), IsEmpty());
        // Without the listing, the installer's log shows the data: the author did not hide DBPASS.
        EXPECT_EQ(LinesHolding(session_, kSecret).size(), c.secretLogged ? 6u : 0u);
    }
}

TEST_F(HiddenRuleTest, AListingThatCannotBeMadeFailsBeforeAnythingIsScheduled) {
    AddSecretRule(L"DBPASS");
    EnableDebugLog();
    standin::FailCallsOn("MsiSetPropertyW", L"MsiHiddenProperties");
    EXPECT_EQ(OnLinemenderInstall(session_), ERROR_INSTALL_FAILURE);
    EXPECT_THAT(standin::ScheduledActions(session_), IsEmpty());
    EXPECT_EQ(standin::GetProperty(session_, L"MsiHiddenProperties"), L"DBPASS");
    for (const wchar_t* action : {kRollback, kCommit, kConfig}) EXPECT_EQ(standin::GetProperty(session_, action), L"");
    const auto lines = standin::LogLines(session_);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back(), L"QZ_LinemenderInstall: OnLinemenderInstall end.");
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

TEST_F(ImmediateActionsTest, DataReaderCarriesEveryRowWithoutAskingComponentStates) {
    LeaveAlone(L"MainComp");
    EXPECT_EQ(TestLinemendDataReader(session_), ERROR_SUCCESS);
    EXPECT_EQ(standin::GetProperty(session_, L"CustomActionData"), kSelectedText);
    EXPECT_EQ(standin::CallCount("MsiGetComponentStateW"), 0);
    EXPECT_THAT(standin::ScheduledActions(session_), IsEmpty());
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

TEST_F(ImmediateActionsTest, DataReaderLogsOnlyThroughAnEarlierAttach) {
    EnableDebugLog();
    EXPECT_EQ(TestLinemendDataReader(session_), ERROR_SUCCESS);
    EXPECT_THAT(standin::LogLines(session_), IsEmpty());  // nothing attached since the load

    Install(L"MainComp");
    OnLinemenderInstall(session_);
    standin::ClearMessages(session_);
    EXPECT_EQ(TestLinemendDataReader(session_), ERROR_SUCCESS);
    const auto lines = standin::LogLines(session_);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), L"QZ_LinemenderInstall: TestLinemendDataReader start.");
    EXPECT_EQ(lines.back(), L"QZ_LinemenderInstall: TestLinemendDataReader end.");
}

TEST_F(ImmediateActionsTest, DataReaderAnswersSuccessWhenThePropertyCannotBeSet) {
    standin::FailCallsOn("MsiSetPropertyW", L"CustomActionData");
    EXPECT_EQ(TestLinemendDataReader(session_), ERROR_SUCCESS);
    EXPECT_EQ(standin::GetProperty(session_, L"CustomActionData"), L"");
}

}  // namespace
}  // namespace linemender
