#include "msidata/CustomActionData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "msidata/RowSelection.h"
#include "standin/control.h"
#include "support/InstallerFixture.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr wchar_t kProductCode[] = L"{1D3C6A10-5B7E-4F2A-9C11-2B8E7F3D4A55}";

// Texts written as the custom action data is shown: ␀ for U+0000, ␁ ␂ ␃ for the three separators,
// ␄ for the escape character.
std::wstring Shown(std::wstring_view shown) {
    std::wstring text(shown);
    for (wchar_t& c : text) {
        if (c >= L'\u2400' && c <= L'\u2404') c = static_cast<wchar_t>(c - L'\u2400');
    }
    return text;
}

using Row = CustomActionDataReader::Row;

class CustomActionDataTest : public testing::InstallerTest {
protected:
    // Tables 1 and 2 alone.
    std::wstring RowTables(const RowFilter& filter = {}) {
        MsiTableReader reader(session_);
        return BuildCustomActionData(reader, session_, filter);
    }

    void AddWorkedExample() {
        standin::SetProperty(session_, L"ProductCode", kProductCode);
        standin::SetProperty(session_, L"APPDIR", L"C:\\App\\");
        standin::SetProperty(session_, L"PORT", L"8080");
        AddUpdateSet({.Key = L"Cfg",
                      .Component = L"MainComp",
                      .FileName = L"*.ini",
                      .ExcludedFileName = L"",
                      .Directory = L"APPDIR",
                      .Options = 5});
        AddRule({.LinemendSet = L"Cfg",
                 .FindPattern = L"port=80",
                 .ReplacePattern = L"port=[PORT]",
                 .Options = 0,
                 .Order = 1});
    }
};

TEST_F(CustomActionDataTest, WorkedExampleGivesExactlyTheDocumentedText) {
    AddWorkedExample();
    Install(L"MainComp");
    const std::wstring text = BuildDataText(session_, SelectByComponentState);
    EXPECT_EQ(text, Shown(L"ProductCode␁{1D3C6A10-5B7E-4F2A-9C11-2B8E7F3D4A55}␂RollbackDisabled␁␂"
                          L"QZ_TEST_LINEMEND_FILE_NAME␁␂QZ_TEST_LINEMEND_DIRECTORY␁␃"
                          L"Cfg␁MainComp␁*.ini␁␁C:\\App\\␁5␃Cfg␁port=80␁port=8080␁0␁1␁"));

    CustomActionDataReader data = CustomActionDataReader::FromText(text);
    ASSERT_TRUE(data.Parse());
    ASSERT_EQ(data.Table(0).size(), 4u);
    for (const Row& row : data.Table(0)) EXPECT_EQ(row.size(), 2u);
    EXPECT_EQ(data.Table(0)[0][1], kProductCode);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(data.Table(0)[i][1], L"");

    ASSERT_EQ(data.Table(1).size(), 1u);
    EXPECT_THAT(data.Table(1)[0], ElementsAre(L"Cfg", L"MainComp", L"*.ini", L"", L"C:\\App\\", L"5"));
    ASSERT_EQ(data.Table(2).size(), 1u);
    EXPECT_THAT(data.Table(2)[0], ElementsAre(L"Cfg", L"port=80", L"port=8080", L"0", L"1", L""));

    EXPECT_EQ(data.Property(L"ProductCode"), kProductCode);
    EXPECT_EQ(data.Property(L"RollbackDisabled"), L"");
    EXPECT_EQ(CustomActionDataReader::Field(data.Table(2)[0], 2), L"port=8080");
    EXPECT_EQ(CustomActionDataReader::Field(data.Table(2)[0], 7), L"");
    EXPECT_THAT(data.Table(3), IsEmpty());
}

TEST_F(CustomActionDataTest, UnselectedSetLeavesItsTableEmptyButKeepsItsRule) {
    AddWorkedExample();
    LeaveAlone(L"MainComp");
    const std::wstring text = BuildDataText(session_, SelectByComponentState);
    EXPECT_EQ(text, Shown(L"ProductCode␁{1D3C6A10-5B7E-4F2A-9C11-2B8E7F3D4A55}␂RollbackDisabled␁␂"
                          L"QZ_TEST_LINEMEND_FILE_NAME␁␂QZ_TEST_LINEMEND_DIRECTORY␁␃"
                          L"␃Cfg␁port=80␁port=8080␁0␁1␁"));
    CustomActionDataReader data = CustomActionDataReader::FromText(text);
    ASSERT_TRUE(data.Parse());
    EXPECT_THAT(data.Table(1), IsEmpty());
    EXPECT_EQ(data.Table(2).size(), 1u);
}

TEST_F(CustomActionDataTest, NoRowsGiveThePropertyTableAndTwoEmptyTables) {
    struct Case {
        const char* name;
        bool tablesExist;
    };
    const Case cases[] = {{"tables missing from the package", false}, {"tables without rows", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        standin::SetProperty(session_, L"RollbackDisabled", L"1");
        if (c.tablesExist) {
            AddUpdateSetTable();
            AddRuleTable();
        }
        const std::wstring text = BuildDataText(session_, SelectByComponentState);
        EXPECT_EQ(text, Shown(L"ProductCode␁␂RollbackDisabled␁1␂QZ_TEST_LINEMEND_FILE_NAME␁␂"
                              L"QZ_TEST_LINEMEND_DIRECTORY␁␃␃"));
        CustomActionDataReader data = CustomActionDataReader::FromText(text);
        ASSERT_TRUE(data.Parse());
        EXPECT_EQ(data.Table(0).size(), 4u);
        EXPECT_THAT(data.Table(1), IsEmpty());
        EXPECT_THAT(data.Table(2), IsEmpty());
        EXPECT_EQ(data.Property(L"RollbackDisabled"), L"1");
    }
}

TEST_F(CustomActionDataTest, SetRowValuesAsCarried) {
    struct Case {
        const char* name;
        testing::UpdateSetRow row;
        std::vector<std::pair<std::wstring, std::wstring>> properties;
        std::wstring expected;
        bool readsProperty;
    };
    const Case cases[] = {
        {"directory key resolved",
         {.Key = L"K", .Component = L"C", .Directory = L"APPDIR", .Options = 1},
         {{L"APPDIR", L"C:\\App\\"}},
         Shown(L"K␁C␁␁␁C:\\App\\␁1"),
         true},
        {"directory key whose property is unset",
         {.Key = L"K", .Component = L"C", .Directory = L"NODIR"},
         {},
         Shown(L"K␁C␁␁␁␁"),
         true},
        {"empty directory reads no property",
         {.Key = L"K", .Component = L"C", .FileName = L"a.txt"},
         {},
         Shown(L"K␁C␁a.txt␁␁␁"),
         false},
        {"directory value not formatted",
         {.Key = L"K", .Component = L"C", .Directory = L"APPDIR"},
         {{L"APPDIR", L"C:\\[PORT]\\"}, {L"PORT", L"8080"}},
         Shown(L"K␁C␁␁␁C:\\[PORT]\\␁"),
         true},
        {"file names not formatted",
         {.Key = L"K", .Component = L"C", .FileName = L"[PORT].ini", .ExcludedFileName = L"[PORT].bak"},
         {{L"PORT", L"8080"}},
         Shown(L"K␁C␁[PORT].ini␁[PORT].bak␁␁"),
         false},
        {"null options empty, not zero",
         {.Key = L"K", .Component = L"C", .FileName = L"f"},
         {},
         Shown(L"K␁C␁f␁␁␁"),
         false},
        {"negative options", {.Key = L"K", .Component = L"C", .Options = -1}, {}, Shown(L"K␁C␁␁␁␁-1"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        for (const auto& [name, value] : c.properties) standin::SetProperty(session_, name, value);
        AddUpdateSet(c.row);
        AddRuleTable();
        const int readsBefore = standin::CallCount("MsiGetPropertyW");
        EXPECT_EQ(RowTables(), c.expected + Shown(L"␃"));
        EXPECT_EQ(standin::CallCount("MsiGetPropertyW") > readsBefore, c.readsProperty);
    }
}

TEST_F(CustomActionDataTest, RuleRowValuesAsCarried) {
    struct Case {
        const char* name;
        testing::RuleRow row;
        std::vector<std::pair<std::wstring, std::wstring>> properties;
        std::wstring expected;
    };
    const Case cases[] = {
        {"replacement with property set",
         {.LinemendSet = L"S",
          .FindPattern = L"port=80",
          .ReplacePattern = L"port=[PORT]",
          .Options = 0,
          .Order = 1,
          .FileEncoding = 2},
         {{L"PORT", L"8080"}},
         Shown(L"S␁port=80␁port=8080␁0␁1␁2")},
        {"replacement with property unset",
         {.LinemendSet = L"S",
          .FindPattern = L"port=80",
          .ReplacePattern = L"port=[PORT]",
          .Options = 0,
          .Order = 1,
          .FileEncoding = 2},
         {},
         Shown(L"S␁port=80␁port=␁0␁1␁2")},
        {"find pattern formatted too",
         {.LinemendSet = L"S", .FindPattern = L"[APPDIR]x", .ReplacePattern = L"y", .Options = 1, .Order = 1},
         {{L"APPDIR", L"C:\\App\\"}},
         Shown(L"S␁C:\\App\\x␁y␁1␁1␁")},
        {"escaped bracket formatted to a bracket",
         {.LinemendSet = L"S", .FindPattern = L"[\\[]a[\\]]", .Order = 1},
         {},
         Shown(L"S␁[a]␁␁␁1␁")},
        {"null integers empty, not zero", {.LinemendSet = L"S", .FindPattern = L"a"}, {}, Shown(L"S␁a␁␁␁␁")},
        {"empty first value leads with a field separator",
         {.LinemendSet = L"", .FindPattern = L"a", .ReplacePattern = L"b", .Options = 3, .Order = 4, .FileEncoding = 1},
         {},
         Shown(L"␁a␁b␁3␁4␁1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        for (const auto& [name, value] : c.properties) standin::SetProperty(session_, name, value);
        AddUpdateSetTable();
        AddRule(c.row);
        const std::wstring text = RowTables();
        EXPECT_EQ(text, Shown(L"␃") + c.expected);

        CustomActionDataReader data = CustomActionDataReader::FromText(L"props" + Shown(L"␃") + text);
        ASSERT_TRUE(data.Parse());
        ASSERT_EQ(data.Table(2).size(), 1u);
        EXPECT_EQ(data.Table(2)[0].size(), 6u);  // empty first and last fields kept in place
    }
}

TEST_F(CustomActionDataTest, RulesArriveInOrderAndRowsAreSeparated) {
    AddUpdateSet({.Key = L"A", .Component = L"C1", .Options = 1});
    AddUpdateSet({.Key = L"B", .Component = L"C2", .Options = 1});
    AddRule({.LinemendSet = L"A", .FindPattern = L"third", .Order = 30});
    AddRule({.LinemendSet = L"B", .FindPattern = L"first", .Order = -2});
    AddRule({.LinemendSet = L"A", .FindPattern = L"second", .Order = 7});
    EXPECT_EQ(RowTables(), Shown(L"A␁C1␁␁␁␁1␂B␁C2␁␁␁␁1␃B␁first␁␁␁-2␁␂A␁second␁␁␁7␁␂A␁third␁␁␁30␁"));
}

// Each property a directory key names is asked for once, however many sets name it, and each set
// gets its own key's value; a rule without [ ] { } is carried without asking the installer.
TEST_F(CustomActionDataTest, EachDirectoryPropertyIsAskedOnceAndPlainRulesNotAtAll) {
    standin::SetProperty(session_, L"APPDIR", L"C:\\App\\");
    standin::SetProperty(session_, L"LOGDIR", L"C:\\Logs\\");
    AddUpdateSet({.Key = L"A", .Component = L"C1", .Directory = L"APPDIR", .Options = 1});
    AddUpdateSet({.Key = L"B", .Component = L"C1", .Directory = L"LOGDIR", .Options = 1});
    AddUpdateSet({.Key = L"C", .Component = L"C1", .Directory = L"APPDIR", .Options = 1});
    AddRule({.LinemendSet = L"A", .FindPattern = L"port=80", .ReplacePattern = L"port=8080", .Order = 1});
    EXPECT_EQ(RowTables(), Shown(L"A␁C1␁␁␁C:\\App\\␁1␂B␁C1␁␁␁C:\\Logs\\␁1␂C␁C1␁␁␁C:\\App\\␁1␃"
                                 L"A␁port=80␁port=8080␁␁1␁"));
    EXPECT_EQ(standin::CallCount("MsiGetPropertyW"), 2);
    EXPECT_EQ(standin::CallCount("MsiFormatRecordW"), 0);
}

TEST_F(CustomActionDataTest, FilterSeesEachRowWithItsTableAndSessionAndRefusedRowsLeaveNoTrace) {
    AddUpdateSet({.Key = L"Keep", .Component = L"C", .Options = 1});
    AddUpdateSet({.Key = L"Drop", .Component = L"C", .Options = 1});
    AddRule({.LinemendSet = L"Drop", .FindPattern = L"a", .Order = 1});
    AddRule({.LinemendSet = L"Keep", .FindPattern = L"b", .Order = 2});
    std::vector<std::wstring> asked;
    const RowFilter filter = [&](const std::wstring& table, MSIHANDLE session, const TableRow& row) {
        EXPECT_EQ(session, session_);
        asked.push_back(table + L":" + row.GetValue(L"Key") + row.GetValue(L"LinemendSet"));
        return row.GetValue(L"Key") != L"Drop";
    };
    AttachWithDebugLog();
    standin::ClearMessages(session_);
    EXPECT_EQ(RowTables(filter), Shown(L"Keep␁C␁␁␁␁1␃Drop␁a␁␁␁1␁␂Keep␁b␁␁␁2␁"));
    EXPECT_THAT(asked,
                ElementsAre(L"QZ_LinemendSet:Keep", L"QZ_LinemendSet:Drop", L"QZ_Linemend:Drop", L"QZ_Linemend:Keep"));
    // One line before the first query.
    const auto lines = standin::LogLines(session_);
    const auto building =
        std::find(lines.begin(), lines.end(), L"QZ_LinemenderInstall: Building Custom Action Data...");
    ASSERT_NE(building, lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), *building), 1);
    EXPECT_EQ(*std::next(building), L"QZ_LinemenderInstall: SELECT Query: [SELECT * FROM `QZ_LinemendSet`].");
}

TEST_F(CustomActionDataTest, RefusingEverySetRowStillCarriesEveryRule) {
    AddUpdateSet({.Key = L"A", .Component = L"C", .Options = 1});
    AddRule({.LinemendSet = L"A", .FindPattern = L"x", .Order = 1});
    const RowFilter refuseSets = [](const std::wstring& table, MSIHANDLE, const TableRow&) {
        return table != L"QZ_LinemendSet";
    };
    EXPECT_EQ(RowTables(refuseSets), Shown(L"␃A␁x␁␁␁1␁"));
}

TEST_F(CustomActionDataTest, PropertyTableCarriesTheFourPropertiesInOrder) {
    standin::SetProperty(session_, L"ProductCode", kProductCode);
    standin::SetProperty(session_, L"QZ_TEST_LINEMEND_FILE_NAME", L"test.ini");
    standin::SetProperty(session_, L"QZ_TEST_LINEMEND_DIRECTORY", L"C:\\Test\\");
    EXPECT_EQ(BuildPropertyTable(session_),
              Shown(L"ProductCode␁{1D3C6A10-5B7E-4F2A-9C11-2B8E7F3D4A55}␂RollbackDisabled␁␂"
                    L"QZ_TEST_LINEMEND_FILE_NAME␁test.ini␂QZ_TEST_LINEMEND_DIRECTORY␁C:\\Test\\"));
}

TEST_F(CustomActionDataTest, UnreadablePropertyKeepsItsRowWithAnEmptyValue) {
    standin::SetProperty(session_, L"ProductCode", kProductCode);
    standin::SetProperty(session_, L"RollbackDisabled", L"1");
    standin::FailCallsOn("MsiGetPropertyW", L"ProductCode");
    EXPECT_EQ(BuildPropertyTable(session_),
              Shown(L"ProductCode␁␂RollbackDisabled␁1␂QZ_TEST_LINEMEND_FILE_NAME␁␂QZ_TEST_LINEMEND_DIRECTORY␁"));
}

TEST_F(CustomActionDataTest, FailedFormattingGivesEmptyTextNotTheRawValue) {
    struct Case {
        const char* name;
        const char* function;
    };
    const Case cases[] = {
        {"record not created", "MsiCreateRecord"},
        {"template not set", "MsiRecordSetStringW"},
        {"formatting refused", "MsiFormatRecordW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        standin::SetProperty(session_, L"PORT", L"8080");
        standin::SetProperty(session_, L"OLD", L"80");
        AddUpdateSetTable();
        AddRule({.LinemendSet = L"S", .FindPattern = L"port=[OLD]", .ReplacePattern = L"port=[PORT]", .Order = 1});
        standin::FailNthCall(c.function);  // the first formatting: FindPattern's
        EXPECT_EQ(RowTables(), Shown(L"␃S␁␁port=8080␁␁1␁"));
        standin::ClearFaults();
        EXPECT_EQ(standin::OpenHandleCount(), 0);
    }
}

TEST_F(CustomActionDataTest, ValuesAreTakenByColumnNameNotByTablePosition) {
    standin::AddTable(session_, L"QZ_LinemendSet",
                      {{L"Options", L"I4"},
                       {L"Directory", L"S72"},
                       {L"Scratch", L"j4"},
                       {L"ExcludedFileName", L"S255"},
                       {L"FileName", L"S255"},
                       {L"Component", L"s72"},
                       {L"Key", L"s72"}});
    standin::AddRow(session_, L"QZ_LinemendSet", {5, std::monostate{}, 9, L"x*", L"*.ini", L"C", L"K"});
    AddRuleTable();
    EXPECT_EQ(RowTables(), Shown(L"K␁C␁*.ini␁x*␁␁5␃"));
}

TEST_F(CustomActionDataTest, ColumnsBeyondTheDescriptorAreNotWritten) {
    standin::AddTable(session_, L"QZ_LinemendSet",
                      {{L"Key", L"s72"},
                       {L"Component", L"s72"},
                       {L"FileName", L"S255"},
                       {L"ExcludedFileName", L"S255"},
                       {L"Directory", L"S72"},
                       {L"Options", L"I4"},
                       {L"Extra", L"S72"}});
    standin::AddRow(session_, L"QZ_LinemendSet", {L"K", L"C", L"f", std::monostate{}, std::monostate{}, 1, L"more"});
    AddRuleTable();
    EXPECT_EQ(RowTables(), Shown(L"K␁C␁f␁␁␁1␃"));
}

// A value holding a separator would shift the fields of its row; the writer escapes it and the
// reader gives it back intact.
TEST_F(CustomActionDataTest, ValuesHoldingSeparatorsOrTheEscapeRoundTrip) {
    struct Case {
        const char* name;
        std::wstring value;
        std::wstring written;  // how the value stands in the text
    };
    const Case cases[] = {
        {"field separator", Shown(L"a␁b"), Shown(L"a␄1b")},
        {"row separator", Shown(L"a␂b"), Shown(L"a␄2b")},
        {"table separator", Shown(L"a␃b"), Shown(L"a␄3b")},
        {"escape character", Shown(L"a␄b"), Shown(L"a␄4b")},
        {"escape character before a code digit", Shown(L"␄1"), Shown(L"␄41")},
        {"escape character before a zero digit", Shown(L"␄0"), Shown(L"␄40")},
        {"all of them, leading and trailing", Shown(L"␃␂x␁␄"), Shown(L"␄3␄2x␄1␄4")},
        {"plain text unchanged", L"C:\\Files\\*.ini 4 1", L"C:\\Files\\*.ini 4 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        standin::SetProperty(session_, L"QZ_TEST_LINEMEND_FILE_NAME", c.value);
        standin::SetProperty(session_, L"DIR", c.value);
        AddUpdateSet({.Key = L"K", .Component = L"C", .FileName = c.value, .Directory = L"DIR", .Options = 1});
        AddRule({.LinemendSet = L"K", .FindPattern = c.value, .ReplacePattern = L"r", .Order = 1});
        const std::wstring text = BuildDataText(session_, {});

        EXPECT_EQ(text, Shown(L"ProductCode␁␂RollbackDisabled␁␂QZ_TEST_LINEMEND_FILE_NAME␁") + c.written +
                            Shown(L"␂QZ_TEST_LINEMEND_DIRECTORY␁␃K␁C␁") + c.written + Shown(L"␁␁") + c.written +
                            Shown(L"␁1␃K␁") + c.written + Shown(L"␁r␁␁1␁"));

        CustomActionDataReader data = CustomActionDataReader::FromText(text);
        ASSERT_TRUE(data.Parse());
        EXPECT_EQ(data.Property(L"QZ_TEST_LINEMEND_FILE_NAME"), c.value);
        ASSERT_EQ(data.Table(1).size(), 1u);
        EXPECT_THAT(data.Table(1)[0], ElementsAre(L"K", L"C", c.value, L"", c.value, L"1"));
        ASSERT_EQ(data.Table(2).size(), 1u);
        EXPECT_THAT(data.Table(2)[0], ElementsAre(L"K", c.value, L"r", L"", L"1", L""));
    }
}

// The installer formats [~] to U+0000 and stores a property only up to that character: unescaped,
// it would cut off the rest of the rule and every rule after it.
TEST_F(CustomActionDataTest, RuleFormattedToAZeroCharacterArrivesWithEveryLaterRule) {
    AddUpdateSet({.Key = L"K", .Component = L"C", .FileName = L"a.ini", .Directory = L"", .Options = 1});
    AddRule({.LinemendSet = L"K", .FindPattern = L"name=[~]", .ReplacePattern = L"name=new", .Options = 2, .Order = 1});
    AddRule({.LinemendSet = L"K", .FindPattern = L"port=80", .ReplacePattern = L"port=8080", .Order = 2});
    EXPECT_EQ(RowTables(), Shown(L"K␁C␁a.ini␁␁␁1␃K␁name=␄0␁name=new␁2␁1␁␂K␁port=80␁port=8080␁␁2␁"));
    const std::wstring text = BuildDataText(session_, {});
    EXPECT_EQ(text.find(L'\0'), std::wstring::npos);

    // Through the installer's own property, as the deferred action receives it.
    ASSERT_EQ(MsiSetPropertyW(session_, L"QZ_LinemenderConfig", text.c_str()), ERROR_SUCCESS);
    const std::wstring stored = standin::GetProperty(session_, L"QZ_LinemenderConfig");
    CustomActionDataReader data = CustomActionDataReader::FromText(stored);
    ASSERT_TRUE(data.Parse());
    ASSERT_EQ(data.Table(2).size(), 2u);
    EXPECT_THAT(data.Table(1)[0], ElementsAre(L"K", L"C", L"a.ini", L"", L"", L"1"));
    EXPECT_THAT(data.Table(2)[0], ElementsAre(L"K", std::wstring(L"name=\0", 6), L"name=new", L"2", L"1", L""));
    EXPECT_THAT(data.Table(2)[1], ElementsAre(L"K", L"port=80", L"port=8080", L"", L"2", L""));
}

TEST_F(CustomActionDataTest, ReaderKeepsAnEscapeItDidNotWrite) {
    CustomActionDataReader data = CustomActionDataReader::FromText(Shown(L"P␁a␄9␂Q␁b␄␂R␁␄"));
    ASSERT_TRUE(data.Parse());
    EXPECT_EQ(data.Property(L"P"), Shown(L"a␄9"));
    EXPECT_EQ(data.Property(L"Q"), Shown(L"b␄"));
    EXPECT_EQ(data.Property(L"R"), Shown(L"␄"));
}

TEST_F(CustomActionDataTest, ParseSplitsTablesRowsAndFields) {
    struct Case {
        const char* name;
        std::wstring text;
        std::vector<std::vector<Row>> tables;
    };
    const Case cases[] = {
        {"only separators", Shown(L"␃␃"), {{}, {}, {}}},
        {"empty row text is a row without fields", Shown(L"a␂␂b"), {{{L"a"}, {}, {L"b"}}}},
        {"trailing field separator keeps an empty last field", Shown(L"a␁"), {{{L"a", L""}}}},
        {"leading field separator keeps an empty first field", Shown(L"␁a"), {{{L"", L"a"}}}},
        {"no separators at all", L"abc", {{{L"abc"}}}},
        {"more than three tables", Shown(L"a␃b␃c␃d"), {{{L"a"}}, {{L"b"}}, {{L"c"}}, {{L"d"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomActionDataReader data = CustomActionDataReader::FromText(c.text);
        ASSERT_TRUE(data.Parse());
        for (std::size_t t = 0; t < c.tables.size(); ++t) EXPECT_EQ(data.Table(t), c.tables[t]) << "table " << t;
        EXPECT_THAT(data.Table(c.tables.size()), IsEmpty());
    }
}

TEST_F(CustomActionDataTest, EmptyTextParsesToNothing) {
    CustomActionDataReader data = CustomActionDataReader::FromText(L"");
    EXPECT_FALSE(data.Parse());
    EXPECT_THAT(data.Table(0), IsEmpty());
    EXPECT_EQ(data.Property(L"ProductCode"), L"");
}

TEST_F(CustomActionDataTest, PropertyMatchesTheWholeNameExactlyAndTakesTheFirstRow) {
    CustomActionDataReader data =
        CustomActionDataReader::FromText(Shown(L"Name␁first␂Name␁second␂Single␂Longer␁x␁y␂name␁lower␃Name␁other"));
    ASSERT_TRUE(data.Parse());
    EXPECT_EQ(data.Property(L"Name"), L"first");
    EXPECT_EQ(data.Property(L"name"), L"lower");
    EXPECT_EQ(data.Property(L"NAME"), L"");
    EXPECT_EQ(data.Property(L"Nam"), L"");
    EXPECT_EQ(data.Property(L"Single"), L"");
    EXPECT_EQ(data.Property(L"Longer"), L"x");
    EXPECT_EQ(data.Property(L"other"), L"");
}

TEST_F(CustomActionDataTest, ReaderOnSessionReadsCustomActionData) {
    standin::SetProperty(session_, L"CustomActionData", Shown(L"ProductCode␁G␃␃"));
    CustomActionDataReader data(session_);
    EXPECT_EQ(data.Raw(), Shown(L"ProductCode␁G␃␃"));
    ASSERT_TRUE(data.Parse());
    EXPECT_EQ(data.Property(L"ProductCode"), L"G");

    standin::FailCallsOn("MsiGetPropertyW", L"CustomActionData");
    CustomActionDataReader unreadable(session_);
    EXPECT_EQ(unreadable.Raw(), L"");
    EXPECT_FALSE(unreadable.Parse());
}

}  // namespace
}  // namespace linemender
