/*
 * Exercises MsiTableReader, which builds a SELECT for a table, runs it through a view and keeps
 * the columns and rows as text. Constructing a reader obtains the database, and ReadTable then
 * replaces the previous table's name, columns, rows and view, so one reader serves several reads
 * in turn. Failures are reported by the return value and the log, not by exceptions. Many tests
 * count open handles: database and view may stay open between reads, but a record may not.
 */
#include "session/MsiTableReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "standin/control.h"
#include "support/AllocationFault.h"
#include "support/InstallerFixture.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The logger puts the attached name before its lines; this is the name AttachWithDebugLog uses
// when it is given none.
constexpr wchar_t kPrefix[] = L"QZ_LinemenderInstall: ";

std::wstring Logged(const std::wstring& message) {
    return kPrefix + message;
}

class MsiTableReaderTest : public testing::InstallerTest {
protected:
    // A fault still armed must not reach the allocations of the base teardown or of the next test.
    void TearDown() override {
        testing::ClearAllocationFault();
        InstallerTest::TearDown();
    }

    // GetValue answers an unknown name with empty text, so a misspelt column gives a list of empty
    // strings, not a failure.
    std::vector<std::wstring> Column(const MsiTableReader& reader, const std::wstring& name) {
        std::vector<std::wstring> values;
        for (const TableRow& row : reader.Rows()) values.push_back(row.GetValue(name));
        return values;
    }
};

TEST_F(MsiTableReaderTest, QueryTextsAreLoggedAsIssued) {
    struct Case {
        const char* name;
        std::wstring table;
        std::vector<std::wstring> orderBy;
        std::optional<std::wstring> condition;
        std::wstring query;
    };
    // Table and order names are put in backquotes, whereas the condition is inserted exactly as
    // given, so quoting inside it is up to the caller. An empty first name in the order list drops
    // the whole ORDER BY, even though L"Order" follows it.
    const Case cases[] = {
        {"all columns, no condition, no order", L"QZ_LinemendSet", {}, std::nullopt, L"SELECT * FROM `QZ_LinemendSet`"},
        {"order by one backquoted name",
         L"QZ_Linemend",
         {L"Order"},
         std::nullopt,
         L"SELECT * FROM `QZ_Linemend` ORDER BY `Order`"},
        {"order by two names without blank",
         L"QZ_Linemend",
         {L"Order", L"LinemendSet"},
         std::nullopt,
         L"SELECT * FROM `QZ_Linemend` ORDER BY `Order`,`LinemendSet`"},
        {"condition unquoted",
         L"Error",
         {},
         std::wstring(L"Error = 4112"),
         L"SELECT * FROM `Error` WHERE Error = 4112"},
        {"condition then order",
         L"Error",
         {L"Message"},
         std::wstring(L"Error = -5"),
         L"SELECT * FROM `Error` WHERE Error = -5 ORDER BY `Message`"},
        {"order list with absent first name",
         L"QZ_Linemend",
         {L"", L"Order"},
         std::nullopt,
         L"SELECT * FROM `QZ_Linemend`"},
    };
    // The tables must exist although they hold no rows: opening a view on an absent table fails
    // and would add an error line to the two expected.
    AddUpdateSetTable();
    AddRuleTable();
    AddErrorTable();
    AttachWithDebugLog();
    MsiTableReader reader(session_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader logs a line of its own when it is constructed, and earlier cases have logged
        // theirs, so the capture is emptied right before the read.
        standin::ClearMessages(session_);
        reader.ReadTable(c.table, c.orderBy, c.condition);
        EXPECT_THAT(standin::LogLines(session_),
                    ElementsAre(Logged(L"SELECT Query: [" + c.query + L"]."),
                                Logged(L"MsiTableReader::ExecuteQuery [" + c.query + L"]...")));
        EXPECT_TRUE(reader.Usable());
        EXPECT_EQ(reader.TableName(), c.table);
    }
}

// The rows are added with Order 3, 1, 2, so the sorted result B, C, A differs from the order of
// insertion, which the second read returns when no order is given.
TEST_F(MsiTableReaderTest, RowsComeInTheOrderAsked) {
    AddRule({.LinemendSet = L"A", .Order = 3});
    AddRule({.LinemendSet = L"B", .Order = 1});
    AddRule({.LinemendSet = L"C", .Order = 2});
    MsiTableReader reader(session_);
    ASSERT_TRUE(reader.ReadTable(L"QZ_Linemend", {L"Order"}));
    EXPECT_THAT(Column(reader, L"LinemendSet"), ElementsAre(L"B", L"C", L"A"));
    ASSERT_TRUE(reader.ReadTable(L"QZ_Linemend"));
    EXPECT_THAT(Column(reader, L"LinemendSet"), ElementsAre(L"A", L"B", L"C"));
}

TEST_F(MsiTableReaderTest, EveryColumnTypeBecomesText) {
    // A column type is a letter followed by a size, and an uppercase letter means that the column
    // may be null. The reader keeps just the letter in lowercase, so s72 and S255 both become 's'.
    standin::AddTable(session_, L"Mixed",
                      {{L"Str", L"s72"},
                       {L"NullStr", L"S255"},
                       {L"EmptyLoc", L"L0"},
                       {L"Temp", L"g10"},
                       {L"Int", L"i4"},
                       {L"NullInt", L"I2"},
                       {L"Stream", L"v0"},
                       {L"TempInt", L"j4"},
                       {L"Object", L"O0"}});
    standin::AddRow(session_, L"Mixed",
                    {L"text", std::monostate{}, L"", L"temp", -1, std::monostate{}, L"bytes", 7, std::monostate{}});
    standin::AddRow(session_, L"Mixed",
                    {L"x", L"y", L"z", std::monostate{}, 2147483647, -32768, std::monostate{}, std::monostate{},
                     std::monostate{}});
    MsiTableReader reader(session_);
    ASSERT_TRUE(reader.ReadTable(L"Mixed"));

    EXPECT_THAT(reader.ColumnNames(), ElementsAre(L"Str", L"NullStr", L"EmptyLoc", L"Temp", L"Int", L"NullInt",
                                                  L"Stream", L"TempInt", L"Object"));
    EXPECT_THAT(reader.ColumnTypes(), ElementsAre(L's', L's', L'l', L'g', L'i', L'i', L'v', L'j', L'o'));
    ASSERT_EQ(reader.Rows().size(), 2u);

    struct Case {
        const char* name;
        std::size_t row;
        std::wstring column;
        std::wstring value;
    };
    // A null and an empty string both read as empty text. A stream is not read at all: its entry
    // is the same placeholder with or without content, as the null stream in row 1 shows.
    const Case cases[] = {
        {"string", 0, L"Str", L"text"},
        {"null string", 0, L"NullStr", L""},
        {"empty localizable string", 0, L"EmptyLoc", L""},
        {"temporary string", 0, L"Temp", L"temp"},
        {"negative integer", 0, L"Int", L"-1"},
        {"null integer", 0, L"NullInt", L""},
        {"stream with content", 0, L"Stream", L"{Binary Data}"},
        {"largest integer", 1, L"Int", L"2147483647"},
        {"smallest short", 1, L"NullInt", L"-32768"},
        {"null stream", 1, L"Stream", L"{Binary Data}"},
        {"null temporary string", 1, L"Temp", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reader.Rows()[c.row].GetValue(c.column), c.value);
    }
    // Temporary integers and objects have no entry at all.
    EXPECT_EQ(reader.Rows()[0].Size(), 7u);
    // A column without an entry reads like a null one, so only Size can tell them apart: nine
    // columns less TempInt and Object leave seven.
    EXPECT_EQ(reader.Rows()[0].GetValue(L"TempInt"), L"");
}

// The value has 5003 characters, and the distinct ending shows that the tail is read too and not
// cut off at the size of a first buffer.
TEST_F(MsiTableReaderTest, LongStringIsReadWhole) {
    const std::wstring pattern(5000, L'x');
    AddRule({.LinemendSet = L"S", .FindPattern = pattern + L"end"});
    MsiTableReader reader(session_);
    ASSERT_TRUE(reader.ReadTable(L"QZ_Linemend"));
    EXPECT_EQ(reader.Rows()[0].GetValue(L"FindPattern"), pattern + L"end");
}

// Names and values are read by the one sized-string protocol: a name as long as a value is read
// whole, and a value the installer refuses when asked for its text reads as empty text.
TEST_F(MsiTableReaderTest, NamesAndValuesAreReadByTheSizedStringProtocol) {
    // Both longer than the first buffer, so each takes two asks.
    const std::wstring longName = std::wstring(2000, L'n') + L"end";
    const std::wstring longValue = std::wstring(2000, L'v') + L"end";
    standin::AddTable(session_, L"One", {{longName, L"s72"}});
    standin::AddRow(session_, L"One", {longValue});
    MsiTableReader reader(session_);
    ASSERT_TRUE(reader.ReadTable(L"One"));
    EXPECT_THAT(reader.ColumnNames(), ElementsAre(longName));
    EXPECT_EQ(reader.Rows().at(0).GetValue(longName), longValue);

    struct Case {
        const char* name;
        int nth;  // two asks for the name, one for the short type, then the value's two
    };
    // Calls 1 and 2 read the column name, call 3 its type, and calls 4 and 5 the length and the
    // text of the value. A change in the number or order of these asks moves the fault to another
    // step, so the numbers here must follow it.
    const Case cases[] = {{"length refused", 4}, {"text refused", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::FailNthCall("MsiRecordGetStringW", c.nth, ERROR_INVALID_PARAMETER);
        ASSERT_TRUE(reader.ReadTable(L"One"));
        EXPECT_THAT(reader.ColumnNames(), ElementsAre(longName));
        EXPECT_EQ(reader.Rows().at(0).GetValue(longName), L"");
        // The refused value still has its entry with empty text, unlike a column whose type is
        // left out of the row altogether.
        EXPECT_EQ(reader.Rows().at(0).Size(), 1u);
        standin::ClearFaults();
    }
}

// The case of a name matters for columns and for tables, but with different results: a wrong
// column name reads as empty text, while a wrong table name makes the read fail and leaves no
// rows.
TEST_F(MsiTableReaderTest, NamesAreCaseSensitive) {
    AddUpdateSet({.Key = L"Cfg", .Component = L"C"});
    MsiTableReader reader(session_);
    ASSERT_TRUE(reader.ReadTable(L"QZ_LinemendSet"));
    EXPECT_EQ(reader.Rows()[0].GetValue(L"Key"), L"Cfg");
    EXPECT_EQ(reader.Rows()[0].GetValue(L"key"), L"");
    EXPECT_EQ(reader.Rows()[0].GetValue(L"Nothing"), L"");
    EXPECT_FALSE(reader.ReadTable(L"qz_linemendset"));
    EXPECT_THAT(reader.Rows(), IsEmpty());
}

// Names that differ only in case are separate entries, so three calls leave two: A, replaced by 3,
// and a with 2.
TEST_F(MsiTableReaderTest, SetValueInsertsOrReplaces) {
    TableRow row;
    row.SetValue(L"A", L"1");
    row.SetValue(L"a", L"2");
    row.SetValue(L"A", L"3");
    EXPECT_EQ(row.Size(), 2u);
    EXPECT_EQ(row.GetValue(L"A"), L"3");
    EXPECT_EQ(row.GetValue(L"a"), L"2");
}

// The query is logged before it is tried, so the log shows which one failed. 1615 is the Windows
// code for bad query syntax, which the installer returns when a table does not exist.
TEST_F(MsiTableReaderTest, MissingTableLogsTheViewErrorAndReadsNothing) {
    AttachWithDebugLog();
    MsiTableReader reader(session_);
    standin::ClearMessages(session_);
    EXPECT_FALSE(reader.ReadTable(L"QZ_Linemend", {L"Order"}));
    EXPECT_THAT(reader.Rows(), IsEmpty());
    EXPECT_THAT(reader.ColumnNames(), IsEmpty());
    EXPECT_FALSE(reader.Usable());
    EXPECT_THAT(standin::LogLines(session_),
                ElementsAre(Logged(L"SELECT Query: [SELECT * FROM `QZ_Linemend` ORDER BY `Order`]."),
                            Logged(L"MsiTableReader::ExecuteQuery [SELECT * FROM `QZ_Linemend` ORDER BY `Order`]..."),
                            Logged(L"Error opening View ! 1615")));
}

// The view opens but fails to execute. It is not closed at once: two handles stay open until the
// next read replaces the view. 1627 in the log is the ERROR_FUNCTION_FAILED injected here.
TEST_F(MsiTableReaderTest, ViewThatCannotExecuteIsLoggedAndClosedByTheNextRead) {
    AddUpdateSet({.Key = L"Cfg", .Component = L"C"});
    AttachWithDebugLog();
    MsiTableReader reader(session_);
    standin::ClearMessages(session_);
    standin::FailNthCall("MsiViewExecute", 1, ERROR_FUNCTION_FAILED);
    EXPECT_FALSE(reader.ReadTable(L"QZ_LinemendSet"));
    EXPECT_THAT(reader.Rows(), IsEmpty());
    EXPECT_EQ(standin::LogLines(session_).back(), Logged(L"Error executing the query ! 1627"));
    EXPECT_EQ(standin::OpenHandleCount(), 2);  // the database and the view that failed

    // The fault was set for the first call only, so the same query now succeeds.
    EXPECT_TRUE(reader.ReadTable(L"QZ_LinemendSet"));  // the next read tries again
    EXPECT_EQ(reader.Rows().size(), 1u);
}

TEST_F(MsiTableReaderTest, SecondReadForgetsTheFirstTable) {
    AddUpdateSet({.Key = L"Cfg", .Component = L"C", .Options = 1});
    AddRule({.LinemendSet = L"Cfg", .FindPattern = L"a", .Order = 1});
    AddRule({.LinemendSet = L"Cfg", .FindPattern = L"b", .Order = 2});
    MsiTableReader reader(session_);
    ASSERT_TRUE(reader.ReadTable(L"QZ_Linemend", {L"Order"}));
    ASSERT_EQ(reader.Rows().size(), 2u);

    // The second table has no FindPattern column. If anything of the first read survived, the name
    // would still find a value, or there would be more than one row.
    ASSERT_TRUE(reader.ReadTable(L"QZ_LinemendSet"));
    EXPECT_EQ(reader.TableName(), L"QZ_LinemendSet");
    EXPECT_THAT(reader.ColumnNames(),
                ElementsAre(L"Key", L"Component", L"FileName", L"ExcludedFileName", L"Directory", L"Options"));
    ASSERT_EQ(reader.Rows().size(), 1u);
    EXPECT_EQ(reader.Rows()[0].GetValue(L"FindPattern"), L"");
    EXPECT_EQ(reader.Rows()[0].GetValue(L"Options"), L"1");

    // A failed read clears the old contents as well, so a caller that ignores the result sees no
    // rows of the table before.
    EXPECT_FALSE(reader.ReadTable(L"Absent"));
    EXPECT_THAT(reader.Rows(), IsEmpty());
    EXPECT_THAT(reader.ColumnNames(), IsEmpty());
    EXPECT_THAT(reader.ColumnTypes(), IsEmpty());
}

// Given a session, the reader fetches the active database itself and must therefore close it. Two
// handles are open while it lives, and none once the block ends.
TEST_F(MsiTableReaderTest, ReaderOnSessionOwnsTheActiveDatabase) {
    AddUpdateSet({.Key = L"Cfg", .Component = L"C"});
    AttachWithDebugLog();
    standin::ClearMessages(session_);
    {
        MsiTableReader reader(session_);
        EXPECT_TRUE(reader.OwnsDatabase());
        EXPECT_TRUE(reader.ReadTable(L"QZ_LinemendSet"));
        EXPECT_EQ(standin::OpenHandleCount(), 2);  // database and view
    }
    EXPECT_EQ(standin::OpenHandleCount(), 0);
    EXPECT_EQ(standin::LogLines(session_).front(),
              Logged(L"MsiTableReader: Getting the active MSI database for this installation session..."));
}

// Here the handle belongs to the caller. The reader closes its own view on leaving the block but
// not the database, so one handle remains.
TEST_F(MsiTableReaderTest, ReaderOnGivenDatabaseLeavesItOpen) {
    AddUpdateSet({.Key = L"Cfg", .Component = L"C"});
    AttachWithDebugLog();
    standin::ClearMessages(session_);
    const MSIHANDLE database = standin::OpenDatabaseHandle(session_);
    {
        MsiTableReader reader(database);
        EXPECT_FALSE(reader.OwnsDatabase());
        EXPECT_TRUE(reader.ReadTable(L"QZ_LinemendSet"));
    }
    EXPECT_EQ(standin::OpenHandleCount(), 1);
    // The count alone would not tell which handle survived. MsiGetDatabaseState answers
    // MSIDBSTATE_ERROR for an invalid handle, so this proves that it is the caller's database.
    EXPECT_NE(MsiGetDatabaseState(database), MSIDBSTATE_ERROR);
    EXPECT_EQ(standin::LogLines(session_).front(),
              Logged(L"MsiTableReader: Using the given MSI database handle (opened by the caller)..."));
    // Whoever opened the handle closes it, after the reader is gone.
    MsiCloseHandle(database);
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

TEST_F(MsiTableReaderTest, NoDatabaseIsLoggedAndEveryReadIsEmpty) {
    AddUpdateSet({.Key = L"Cfg", .Component = L"C"});
    AttachWithDebugLog();
    standin::ClearMessages(session_);
    // Has to be armed before the reader is made, since the constructor is what asks for the active
    // database. The injected code appears in the log as 1609.
    standin::FailNthCall("MsiGetActiveDatabase", 1, ERROR_INVALID_HANDLE_STATE);
    MsiTableReader reader(session_);
    EXPECT_FALSE(reader.Usable());
    EXPECT_EQ(standin::LogLines(session_).back(),
              Logged(L"MsiTableReader: Error opening the MSI database ! ERROR = 1609"));

    // Every read tries its query again, on no database.
    EXPECT_FALSE(reader.ReadTable(L"QZ_LinemendSet"));
    // The second call shows that a failed read does not switch the reader off: the query is tried
    // again and fails again. The 6 in the last line is the Windows code for an invalid handle, as
    // there is no database to open a view on.
    EXPECT_FALSE(reader.ReadTable(L"QZ_LinemendSet"));
    EXPECT_THAT(reader.Rows(), IsEmpty());
    const auto lines = standin::LogLines(session_);
    EXPECT_EQ(lines.back(), Logged(L"Error opening View ! 6"));
}

// The count is taken after each read: database and view make two, and reading another table
// replaces the view instead of adding one. The absent table closes the old view and opens none,
// which leaves only the database. Leaving the block closes that too.
TEST_F(MsiTableReaderTest, RecordsAndViewsAreClosedAfterEveryRead) {
    for (int i = 0; i < 5; ++i) AddRule({.LinemendSet = L"S", .Order = i});
    AddUpdateSet({.Key = L"Cfg", .Component = L"C"});
    {
        MsiTableReader reader(session_);
        reader.ReadTable(L"QZ_Linemend", {L"Order"});
        EXPECT_EQ(standin::OpenHandleCount(), 2);  // database and view, no record
        reader.ReadTable(L"QZ_LinemendSet");
        EXPECT_EQ(standin::OpenHandleCount(), 2);
        reader.ReadTable(L"Absent");
        EXPECT_EQ(standin::OpenHandleCount(), 1);
    }
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

// Nothing of the reader catches; whatever escapes a read leaves no record open behind it.
TEST_F(MsiTableReaderTest, MemoryRunningOutWhileFetchingLeavesNoRecordOpen) {
    // A thousand rows are enough for the list to ask for room for 700 or more while it grows. If
    // the capacity doubles, that happens on the step from 512 to 1024; if it grows by half, on the
    // step from 474 to 711.
    for (int i = 0; i < 1000; ++i) AddRule({.LinemendSet = L"S", .Order = i});
    {
        MsiTableReader reader(session_);
        // Only the growing list of rows asks for this much at once.
        testing::FailNextAllocationOfAtLeast(700 * sizeof(TableRow));
        EXPECT_THROW(reader.ReadTable(L"QZ_Linemend"), std::bad_alloc);
        // Without this check, the exception could not be tied to the fault that was armed.
        EXPECT_TRUE(testing::AllocationFaultHappened());
        EXPECT_FALSE(reader.Rows().empty());       // it ran out in the middle of the rows
        EXPECT_EQ(standin::OpenHandleCount(), 2);  // database and view, no record
    }
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

// The third fetch fails, so the rows with Order 1 and 2 are kept and ReadTable still returns true.
// A caller therefore cannot tell from the result whether the rows ended normally or were cut
// short.
TEST_F(MsiTableReaderTest, FetchErrorEndsTheRowsReadSoFar) {
    for (int i = 1; i <= 3; ++i) AddRule({.LinemendSet = L"S", .Order = i});
    MsiTableReader reader(session_);
    standin::FailNthCall("MsiViewFetch", 3);
    EXPECT_TRUE(reader.ReadTable(L"QZ_Linemend", {L"Order"}));
    EXPECT_THAT(Column(reader, L"Order"), ElementsAre(L"1", L"2"));
}

// A refused column count is the documented -1: read as no columns, not as four billion of them.
TEST_F(MsiTableReaderTest, RefusedColumnInfoReadsRowsWithoutEntries) {
    struct Case {
        const char* name;
        const char* function;
    };
    // The first case gets no column record at all, the second gets one whose field count cannot be
    // read. Both end with no names and no types.
    const Case cases[] = {
        {"column information refused", "MsiViewGetColumnInfo"},
        {"field count refused", "MsiRecordGetFieldCount"},
    };
    AddRule({.LinemendSet = L"S", .Order = 1});
    MsiTableReader reader(session_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::FailNthCall(c.function);
        EXPECT_TRUE(reader.ReadTable(L"QZ_Linemend"));
        EXPECT_THAT(reader.ColumnNames(), IsEmpty());
        EXPECT_THAT(reader.ColumnTypes(), IsEmpty());
        // The row is still fetched and counted, but without known columns it has no entries.
        ASSERT_EQ(reader.Rows().size(), 1u);
        EXPECT_EQ(reader.Rows()[0].Size(), 0u);
        standin::ClearFaults();
    }
}

}  // namespace
}  // namespace linemender
