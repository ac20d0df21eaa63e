#include "msidata/RowSelection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "standin/control.h"
#include "support/InstallerFixture.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr INSTALLSTATE kNone = INSTALLSTATE_UNKNOWN;  // no action for the component
constexpr INSTALLSTATE kAdvertised = INSTALLSTATE_ADVERTISED;
constexpr INSTALLSTATE kAbsent = INSTALLSTATE_ABSENT;
constexpr INSTALLSTATE kLocal = INSTALLSTATE_LOCAL;
constexpr INSTALLSTATE kSource = INSTALLSTATE_SOURCE;
constexpr INSTALLSTATE kDefault = INSTALLSTATE_DEFAULT;

TableRow SetRow(const std::wstring& component, const std::wstring& options) {
    TableRow row;
    row.SetValue(L"Key", L"Cfg");
    row.SetValue(L"Component", component);
    row.SetValue(L"Options", options);
    return row;
}

class RowSelectionTest : public testing::InstallerTest {};

TEST_F(RowSelectionTest, DecisionTableOfActionStateInstalledStateAndOptions) {
    struct Case {
        const char* name;
        INSTALLSTATE action;
        INSTALLSTATE installed;
        std::wstring options;
        bool kept;
    };
    const Case cases[] = {
        // Being installed: action local or source, whatever is there now.
        {"install local, on-install", kLocal, kAbsent, L"1", true},
        {"install source, on-install", kSource, kNone, L"1", true},
        {"reinstall local over local, on-install", kLocal, kLocal, L"1", true},
        {"install local, on-uninstall only", kLocal, kAbsent, L"2", false},
        {"install local, both", kLocal, kAbsent, L"3", true},
        {"install local, no bits", kLocal, kAbsent, L"0", false},
        {"install source, other bits only", kSource, kAbsent, L"28", false},
        // Default action: an install only while the component is there.
        {"default over local, on-install", kDefault, kLocal, L"1", true},
        {"default over source, on-install", kDefault, kSource, L"1", true},
        {"default over absent, on-install", kDefault, kAbsent, L"1", false},
        {"default over advertised, on-install", kDefault, kAdvertised, L"1", false},
        {"default over local, on-uninstall only", kDefault, kLocal, L"2", false},
        // Being removed: action absent or advertised while installed local or source.
        {"remove local, on-uninstall", kAbsent, kLocal, L"2", true},
        {"remove source, on-uninstall", kAbsent, kSource, L"2", true},
        {"advertise over local, on-uninstall", kAdvertised, kLocal, L"2", true},
        {"remove local, both", kAbsent, kLocal, L"3", true},
        {"remove local, on-install only", kAbsent, kLocal, L"1", false},
        {"remove what is absent, on-uninstall", kAbsent, kAbsent, L"2", false},
        {"advertise over advertised, on-uninstall", kAdvertised, kAdvertised, L"2", false},
        {"remove unknown, both", kAbsent, kNone, L"3", false},
        // No action.
        {"no action on local, both", kNone, kLocal, L"3", false},
        {"no action on absent, both", kNone, kAbsent, L"3", false},
        {"every bit, no action", kNone, kLocal, L"-1", false},
        // Options text read as a decimal number.
        {"every bit, install", kLocal, kAbsent, L"-1", true},
        {"digits then letters", kLocal, kAbsent, L"1x", true},
        {"blanks and sign", kAbsent, kLocal, L"  +2", true},
        {"not a number", kLocal, kAbsent, L"abc", false},
        {"empty options", kLocal, kAbsent, L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::SetComponentState(session_, L"MainComp", c.installed, c.action);
        EXPECT_EQ(SelectByComponentState(L"QZ_LinemendSet", session_, SetRow(L"MainComp", c.options)), c.kept);
        EXPECT_EQ(SelectByComponentStateAskingOnce()(L"QZ_LinemendSet", session_, SetRow(L"MainComp", c.options)),
                  c.kept);
    }
}

TEST_F(RowSelectionTest, LeavingARowOutByStateIsNotLogged) {
    AttachWithDebugLog();
    LeaveAlone(L"MainComp");
    EXPECT_FALSE(SelectByComponentState(L"QZ_LinemendSet", session_, SetRow(L"MainComp", L"3")));
    EXPECT_FALSE(SelectByComponentState(L"QZ_LinemendSet", session_, SetRow(L"MainComp", L"abc")));
    EXPECT_THAT(standin::LogLines(session_), IsEmpty());
}

TEST_F(RowSelectionTest, UnknownOrEmptyComponentIsLeftOutAndLogged) {
    AttachWithDebugLog();
    EXPECT_FALSE(SelectByComponentState(L"QZ_LinemendSet", session_, SetRow(L"NoSuchComp", L"3")));
    EXPECT_FALSE(SelectByComponentState(L"QZ_LinemendSet", session_, SetRow(L"", L"3")));
    EXPECT_THAT(standin::LogLines(session_),
                ElementsAre(L"QZ_LinemenderInstall: Failed to get install state for component :NoSuchComp",
                            L"QZ_LinemenderInstall: Failed to get install state for component :"));
}

TEST_F(RowSelectionTest, RefusedStateQueryLeavesAnInstalledComponentOut) {
    Install(L"MainComp");
    standin::FailNthCall("MsiGetComponentStateW");
    EXPECT_FALSE(SelectByComponentState(L"QZ_LinemendSet", session_, SetRow(L"MainComp", L"1")));
    EXPECT_TRUE(SelectByComponentState(L"QZ_LinemendSet", session_, SetRow(L"MainComp", L"1")));
}

// Each component's states are asked for once; each row is still decided by its own options, and a
// component whose states cannot be had is logged for every row that names it.
TEST_F(RowSelectionTest, AskingOnceAsksEachComponentOnceAndDecidesEachRowByItsOptions) {
    AttachWithDebugLog();
    Install(L"MainComp");
    LeaveAlone(L"IdleComp");
    struct Case {
        const char* name;
        const wchar_t* table;
        const wchar_t* component;
        const wchar_t* options;
        bool kept;
    };
    const Case cases[] = {
        {"installed, on-install", L"QZ_LinemendSet", L"MainComp", L"1", true},
        {"installed, on-uninstall", L"QZ_LinemendSet", L"MainComp", L"2", false},
        {"left alone", L"QZ_LinemendSet", L"IdleComp", L"1", false},
        {"installed again", L"QZ_LinemendSet", L"MainComp", L"1", true},
        {"unknown", L"QZ_LinemendSet", L"NoSuchComp", L"1", false},
        {"unknown again", L"QZ_LinemendSet", L"NoSuchComp", L"1", false},
        {"rule row", L"QZ_Linemend", L"NoSuchComp", L"0", true},
    };
    const RowFilter filter = SelectByComponentStateAskingOnce();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filter(c.table, session_, SetRow(c.component, c.options)), c.kept);
    }
    EXPECT_EQ(standin::CallCount("MsiGetComponentStateW"), 3);
    EXPECT_THAT(standin::LogLines(session_),
                ElementsAre(L"QZ_LinemenderInstall: Failed to get install state for component :NoSuchComp",
                            L"QZ_LinemenderInstall: Failed to get install state for component :NoSuchComp"));
}

TEST_F(RowSelectionTest, RowsOfOtherTablesAreKeptWithoutAsking) {
    struct Case {
        const char* name;
        std::wstring table;
    };
    const Case cases[] = {
        {"rule table", L"QZ_Linemend"},
        {"set table in other case", L"qz_linemendset"},
        {"set table name with a blank", L"QZ_LinemendSet "},
        {"empty name", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SelectByComponentState(c.table, session_, SetRow(L"NoSuchComp", L"0")));
    }
    EXPECT_EQ(standin::CallCount("MsiGetComponentStateW"), 0);
}

}  // namespace
}  // namespace linemender
