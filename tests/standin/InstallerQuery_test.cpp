// The query forms a view accepts, and the rows and order they select.
#include "standin/InstallerTestSupport.h"

namespace standin::testing {
namespace {

class InstallerQueryTest : public HostInstallerTest {
protected:
    void SetUp() override {
        HostInstallerTest::SetUp();
        AddTable(session_, L"Rules", {{L"Key", L"s72"}, {L"Order", L"I2"}, {L"Name", L"S64"}});
        const struct {
            const wchar_t* key;
            FieldValue order;
            FieldValue name;
        } rows[] = {
            {L"a", 2, std::wstring(L"x")}, {L"b", std::monostate{}, std::wstring(L"y")}, {L"c", 1, std::monostate{}},
            {L"d", 2, std::wstring(L"a")}, {L"e", std::monostate{}, std::wstring(L"b")}, {L"f", -5, std::wstring(L"B")},
        };
        for (const auto& row : rows) AddRow(session_, L"Rules", {std::wstring(row.key), row.order, row.name});
        AddTable(session_, L"Error", {{L"Error", L"i2"}, {L"Message", L"L0"}});
        AddRow(session_, L"Error", {4112, std::wstring(L"read")});
        AddRow(session_, L"Error", {4116, std::wstring(L"write")});
        database_ = OwnedHandle(MsiGetActiveDatabase(session_));
    }

    UINT Open(const std::wstring& query, OwnedHandle& view) {
        return MsiDatabaseOpenViewW(database_.Get(), query.c_str(), view.Receive());
    }

    // The first column of every row the query selects, in fetch order.
    std::wstring Keys(const std::wstring& query) {
        OwnedHandle view;
        if (Open(query, view) != ERROR_SUCCESS) return L"<not opened>";
        return ExecutedKeys(view.Get());
    }

    static std::wstring ExecutedKeys(MSIHANDLE view) {
        if (MsiViewExecute(view, 0) != ERROR_SUCCESS) return L"<not executed>";
        std::wstring keys;
        for (;;) {
            OwnedHandle record;
            if (MsiViewFetch(view, record.Receive()) != ERROR_SUCCESS) break;
            keys += RecordString(record.Get(), 1);
        }
        return keys;
    }

    OwnedHandle database_;
};

TEST_F(InstallerQueryTest, AcceptsTheLibraryQueryFormsAndRefusesOtherText) {
    struct Case {
        const char* name;
        std::wstring query;
        UINT result;
    };
    const Case cases[] = {
        {"AllColumns", L"SELECT * FROM `Rules`", ERROR_SUCCESS},
        {"WhereBareColumn", L"SELECT * FROM `Error` WHERE Error = 4112", ERROR_SUCCESS},
        {"WhereQuotedColumn", L"SELECT * FROM `Rules` WHERE `Order` = -2", ERROR_SUCCESS},
        {"OrderByOne", L"SELECT * FROM `Rules` ORDER BY `Order`", ERROR_SUCCESS},
        {"OrderByTwo", L"SELECT * FROM `Rules` ORDER BY `Order`,`Key`", ERROR_SUCCESS},
        {"WhereAndOrderBy", L"SELECT * FROM `Rules` WHERE `Order` = 1 ORDER BY `Key`", ERROR_SUCCESS},
        {"KeywordsInAnyCase", L"select * from `Rules` order by `Order`", ERROR_SUCCESS},
        {"MissingTable", L"SELECT * FROM `Missing`", ERROR_BAD_QUERY_SYNTAX},
        {"TableNameCase", L"SELECT * FROM `rules`", ERROR_BAD_QUERY_SYNTAX},
        {"OrderByUnknownColumn", L"SELECT * FROM `Rules` ORDER BY `Nope`", ERROR_BAD_QUERY_SYNTAX},
        {"OrderByColumnCase", L"SELECT * FROM `Rules` ORDER BY `order`", ERROR_BAD_QUERY_SYNTAX},
        {"WhereUnknownColumn", L"SELECT * FROM `Rules` WHERE `Nope` = 1", ERROR_BAD_QUERY_SYNTAX},
        {"WhereOnStringColumn", L"SELECT * FROM `Rules` WHERE `Key` = 1", ERROR_BAD_QUERY_SYNTAX},
        {"WhereKeywordUnquoted", L"SELECT * FROM `Rules` WHERE Order = 1", ERROR_BAD_QUERY_SYNTAX},
        {"WhereText", L"SELECT * FROM `Rules` WHERE `Order` = 'x'", ERROR_BAD_QUERY_SYNTAX},
        {"WherePastIntegerRange", L"SELECT * FROM `Rules` WHERE `Order` = 99999999999", ERROR_BAD_QUERY_SYNTAX},
        {"NamedColumns", L"SELECT `Key` FROM `Rules`", ERROR_BAD_QUERY_SYNTAX},
        {"OrderByNothing", L"SELECT * FROM `Rules` ORDER BY", ERROR_BAD_QUERY_SYNTAX},
        {"OrderByTrailingComma", L"SELECT * FROM `Rules` ORDER BY `Order`,", ERROR_BAD_QUERY_SYNTAX},
        {"TrailingText", L"SELECT * FROM `Rules` extra", ERROR_BAD_QUERY_SYNTAX},
        {"UnclosedQuote", L"SELECT * FROM `Rules", ERROR_BAD_QUERY_SYNTAX},
        {"Empty", L"", ERROR_BAD_QUERY_SYNTAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedHandle view;
        EXPECT_EQ(Open(c.query, view), c.result);
        EXPECT_EQ(view.Get() != 0, c.result == ERROR_SUCCESS);
    }
}

TEST_F(InstallerQueryTest, SelectsAndSortsStablyWithNullsFirst) {
    struct Case {
        const char* name;
        std::wstring query;
        std::wstring keys;
    };
    const Case cases[] = {
        {"TableOrder", L"SELECT * FROM `Rules`", L"abcdef"},
        {"IntegersNumericallyNullsFirst", L"SELECT * FROM `Rules` ORDER BY `Order`", L"befcad"},
        {"StringsByCodeUnitsNullsFirst", L"SELECT * FROM `Rules` ORDER BY `Name`", L"cfdeab"},
        {"SecondColumnBreaksTies", L"SELECT * FROM `Rules` ORDER BY `Order`,`Name`", L"ebfcda"},
        {"Where", L"SELECT * FROM `Rules` WHERE `Order` = 2", L"ad"},
        {"WhereNegative", L"SELECT * FROM `Rules` WHERE `Order` = -5", L"f"},
        {"WhereThenOrder", L"SELECT * FROM `Rules` WHERE `Order` = 2 ORDER BY `Name`", L"da"},
        {"WhereMatchingNothing", L"SELECT * FROM `Rules` WHERE `Order` = 0", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Keys(c.query), c.keys);
    }
}

TEST_F(InstallerQueryTest, ErrorTableLookupFindsTheNumberedRow) {
    OwnedHandle view;
    ASSERT_EQ(Open(L"SELECT * FROM `Error` WHERE Error = 4116", view), ERROR_SUCCESS);
    ASSERT_EQ(MsiViewExecute(view.Get(), 0), ERROR_SUCCESS);
    OwnedHandle record;
    ASSERT_EQ(MsiViewFetch(view.Get(), record.Receive()), ERROR_SUCCESS);
    EXPECT_EQ(RecordString(record.Get(), 2), L"write");
    OwnedHandle end;
    EXPECT_EQ(MsiViewFetch(view.Get(), end.Receive()), ERROR_NO_MORE_ITEMS);
}

TEST_F(InstallerQueryTest, RowsAddedBeforeExecutionAreSeen) {
    OwnedHandle view;
    ASSERT_EQ(Open(L"SELECT * FROM `Rules` WHERE `Order` = 7", view), ERROR_SUCCESS);
    AddRow(session_, L"Rules", {std::wstring(L"g"), 7, std::monostate{}});
    EXPECT_EQ(ExecutedKeys(view.Get()), L"g");
}

}  // namespace
}  // namespace standin::testing
