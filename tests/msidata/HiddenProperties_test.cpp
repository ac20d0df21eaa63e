#include "msidata/HiddenProperties.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "msidata/CustomActionData.h"
#include "msidata/RowSelection.h"
#include "session/MsiTableReader.h"
#include "standin/control.h"
#include "support/InstallerFixture.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Names = std::vector<std::wstring>;

TEST(HiddenPropertiesNamesTest, ListedNamesAreTheSemicolonSeparatedPiecesWithoutBlanks) {
    struct Case {
        const char* name;
        const wchar_t* value;
        Names names;
    };
    const Case cases[] = {
        {"Empty", L"", {}},
        {"One", L"DBPASS", {L"DBPASS"}},
        {"Several", L"A;DBPASS;B", {L"A", L"DBPASS", L"B"}},
        {"BlanksAround", L" A ;\tB", {L"A", L"B"}},
        {"EmptyPieces", L";A;;B;", {L"A", L"B"}},
        {"CaseKept", L"dbPass", {L"dbPass"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ListedNames(c.value), c.names) << c.name;
}

TEST(HiddenPropertiesNamesTest, AReferenceTheFormattingReadsNamesAProperty) {
    struct Case {
        const char* name;
        const wchar_t* text;
        bool references;
    };
    const Case cases[] = {
        {"Reference", L"password=[DBPASS]", true},
        {"SecondReference", L"[PORT]:[DBPASS]", true},
        {"InnerOfNested", L"[[DBPASS]]", true},
        {"ThroughAPointer", L"password=[[PTR]]", true},
        {"ThroughTwoPointers", L"[[[DEEP]]]", true},
        {"NamePartFromAReference", L"[DB[SUFFIX]]", true},
        {"PointerToAVisibleProperty", L"[[VISIBLEPTR]]", false},
        {"BareName", L"DBPASS=x", false},
        {"OtherCase", L"[dbpass]", false},
        {"LongerName", L"[DBPASSWORD]", false},
        {"EscapedBrackets", L"[\\[]DBPASS[\\]]", false},
        {"EscapedOpenOnly", L"[\\[]DBPASS]", false},
        {"Unclosed", L"[DBPASS", false},
        {"UnclosedOuter", L"[x [DBPASS]", false},
        {"EnvironmentVariable", L"[%DBPASS]", false},
        {"Empty", L"", false},
    };
    const std::map<std::wstring, std::wstring> values = {
        {L"PTR", L"DBPASS"}, {L"DEEP", L"PTR"}, {L"SUFFIX", L"PASS"}, {L"VISIBLEPTR", L"PORT"}, {L"DBPASS", L"S3cr3t"}};
    const PropertyValue valueOf = [&](const std::wstring& name) {
        const auto found = values.find(name);
        return found == values.end() ? std::wstring() : found->second;
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReferencesAny(c.text, {L"PORT2", L"DBPASS"}, valueOf), c.references) << c.name;
    }
}

class HiddenPropertiesTest : public testing::InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        PrepareSession();
    }

    // DBPASS hidden, MainComp being installed, IdleComp left alone.
    void PrepareSession() {
        standin::SetProperty(session_, L"APPDIR", L"C:\\App\\");
        standin::SetProperty(session_, L"DBPASS", L"S3cr3tPw");
        standin::SetProperty(session_, L"PTR", L"DBPASS");
        standin::SetProperty(session_, L"DIRPTR", L"APPDIR");
        standin::SetProperty(session_, L"MsiHiddenProperties", L"OTHER;DBPASS");
        Install(L"MainComp");
        LeaveAlone(L"IdleComp");
    }

    // Builds the rows as the immediate action does, through a watch; answers what it saw.
    bool SeenWhileBuilding(const RowFilter& filter = SelectByComponentState) {
        HiddenPropertyWatch watch(session_);
        MsiTableReader reader(session_);
        const std::wstring watched = BuildCustomActionData(reader, session_, watch.Watching(filter));
        MsiTableReader again(session_);
        EXPECT_EQ(watched, BuildCustomActionData(again, session_, filter)) << "the watch changes no row";
        return watch.Seen();
    }
};

TEST_F(HiddenPropertiesTest, WatchSeesAHiddenPropertyOnlyWhereACarriedRowBringsItsValueIn) {
    struct Case {
        const char* name;
        testing::UpdateSetRow set;
        testing::RuleRow rule;
        bool seen;
    };
    const testing::UpdateSetRow selected{
        .Key = L"Db", .Component = L"MainComp", .FileName = L"db.ini", .Directory = L"APPDIR", .Options = 1};
    const Case cases[] = {
        {"ReplacePattern",
         selected,
         {.LinemendSet = L"Db",
          .FindPattern = L"password=x",
          .ReplacePattern = L"password=[DBPASS]",
          .Options = 0,
          .Order = 1},
         true},
        {"FindPattern",
         selected,
         {.LinemendSet = L"Db",
          .FindPattern = L"password=[DBPASS]",
          .ReplacePattern = L"password=x",
          .Options = 0,
          .Order = 1},
         true},
        {"ContentRule",
         selected,
         {.LinemendSet = L"Db", .FindPattern = L"[DBPASS]\r\n", .Options = 0x20, .Order = 1, .FileEncoding = 1},
         true},
        {"DirectoryKey",
         {.Key = L"Db", .Component = L"MainComp", .FileName = L"db.ini", .Directory = L"DBPASS", .Options = 1},
         {.LinemendSet = L"Db", .FindPattern = L"a", .ReplacePattern = L"b", .Options = 0, .Order = 1},
         true},
        {"UnformattedColumn",
         {.Key = L"Db", .Component = L"MainComp", .FileName = L"[DBPASS]", .Directory = L"APPDIR", .Options = 1},
         {.LinemendSet = L"Db", .FindPattern = L"a", .ReplacePattern = L"b", .Options = 0, .Order = 1},
         false},
        {"NestedReference",
         selected,
         {.LinemendSet = L"Db", .FindPattern = L"password=x", .ReplacePattern = L"password=[[PTR]]", .Order = 1},
         true},
        {"NestedToAVisibleProperty",
         selected,
         {.LinemendSet = L"Db", .FindPattern = L"dir=x", .ReplacePattern = L"dir=[[DIRPTR]]", .Order = 1},
         false},
        {"VisibleProperty",
         selected,
         {.LinemendSet = L"Db", .FindPattern = L"dir=x", .ReplacePattern = L"dir=[APPDIR]", .Options = 0, .Order = 1},
         false},
        {"UnselectedSet",
         {.Key = L"Db", .Component = L"IdleComp", .FileName = L"db.ini", .Directory = L"DBPASS", .Options = 1},
         {.LinemendSet = L"Db", .FindPattern = L"a", .ReplacePattern = L"b", .Options = 0, .Order = 1},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        PrepareSession();
        AddUpdateSet(c.set);
        AddRule(c.rule);
        EXPECT_EQ(SeenWhileBuilding(), c.seen);
    }
}

TEST_F(HiddenPropertiesTest, WatchSeesNothingWhenNothingIsListedOrTheListCannotBeRead) {
    AddUpdateSet({.Key = L"Db", .Component = L"MainComp", .FileName = L"db.ini", .Directory = L"APPDIR", .Options = 1});
    AddRule({.LinemendSet = L"Db", .FindPattern = L"x", .ReplacePattern = L"[DBPASS]", .Options = 0, .Order = 1});
    EXPECT_TRUE(SeenWhileBuilding());
    EXPECT_TRUE(SeenWhileBuilding(RowFilter())) << "every row carried without a filter";

    standin::FailCallsOn("MsiGetPropertyW", L"MsiHiddenProperties");
    EXPECT_FALSE(SeenWhileBuilding());
    standin::ClearFaults();
    standin::SetProperty(session_, L"MsiHiddenProperties", L"");
    EXPECT_FALSE(SeenWhileBuilding());
}

TEST_F(HiddenPropertiesTest, ListAsHiddenAppendsOnlyTheMissingNamesAfterTheAuthorsOwn) {
    const Names ours = {L"QZ_LinemenderRollback", L"QZ_LinemenderCommit", L"QZ_LinemenderConfig"};
    struct Case {
        const char* name;
        const wchar_t* before;
        const wchar_t* after;
    };
    const Case cases[] = {
        {"Unset", L"", L"QZ_LinemenderRollback;QZ_LinemenderCommit;QZ_LinemenderConfig"},
        {"AuthorsName", L"DBPASS", L"DBPASS;QZ_LinemenderRollback;QZ_LinemenderCommit;QZ_LinemenderConfig"},
        {"TrailingSeparator", L"DBPASS;", L"DBPASS;QZ_LinemenderRollback;QZ_LinemenderCommit;QZ_LinemenderConfig"},
        {"SomeListed", L"QZ_LinemenderCommit; DBPASS",
         L"QZ_LinemenderCommit; DBPASS;QZ_LinemenderRollback;QZ_LinemenderConfig"},
        {"AllListed", L"QZ_LinemenderConfig;DBPASS;QZ_LinemenderRollback;QZ_LinemenderCommit",
         L"QZ_LinemenderConfig;DBPASS;QZ_LinemenderRollback;QZ_LinemenderCommit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        standin::SetProperty(session_, L"MsiHiddenProperties", c.before);
        const int setsBefore = standin::CallCount("MsiSetPropertyW");
        EXPECT_TRUE(ListAsHidden(session_, ours));
        EXPECT_EQ(standin::GetProperty(session_, L"MsiHiddenProperties"), c.after);
        const bool changed = std::wstring(c.before) != c.after;
        EXPECT_EQ(standin::CallCount("MsiSetPropertyW") - setsBefore, changed ? 1 : 0);
        EXPECT_EQ(standin::InstallerLog(session_).size(), changed ? 1u : 0u);
    }
}

TEST_F(HiddenPropertiesTest, ListAsHiddenFailsWithoutLosingTheAuthorsNames) {
    const Names ours = {L"QZ_LinemenderConfig"};
    standin::FailCallsOn("MsiGetPropertyW", L"MsiHiddenProperties");
    EXPECT_FALSE(ListAsHidden(session_, ours));
    EXPECT_EQ(standin::GetProperty(session_, L"MsiHiddenProperties"), L"OTHER;DBPASS");
    EXPECT_EQ(standin::CallCount("MsiSetPropertyW"), 0);

    standin::ClearFaults();
    standin::FailCallsOn("MsiSetPropertyW", L"MsiHiddenProperties");
    EXPECT_FALSE(ListAsHidden(session_, ours));
    EXPECT_EQ(standin::GetProperty(session_, L"MsiHiddenProperties"), L"OTHER;DBPASS");

    standin::ClearFaults();
    EXPECT_TRUE(ListAsHidden(session_, ours));
    EXPECT_THAT(standin::InstallerLog(session_),
                ElementsAre(L"PROPERTY CHANGE: Modifying MsiHiddenProperties property. Its current value is "
                            L"'OTHER;DBPASS'. Its new value: 'OTHER;DBPASS;QZ_LinemenderConfig'."));
}

}  // namespace
}  // namespace linemender
