// Views: the execute and fetch cycle, column information and the fields of fetched records.
#include "standin/InstallerTestSupport.h"

namespace standin::testing {
namespace {

constexpr UINT kInvalidDatatype = 1804;
constexpr wchar_t kQuery[] = L"SELECT * FROM `QZ_Linemend` ORDER BY `Order`";

class InstallerViewsTest : public HostInstallerTest {
protected:
    void SetUp() override {
        HostInstallerTest::SetUp();
        AddTable(session_, L"QZ_Linemend",
                 {{L"LinemendSet", L"s72"},
                  {L"FindPattern", L"S255"},
                  {L"Order", L"I2"},
                  {L"Data", L"v0"},
                  {L"Temp", L"j4"},
                  {L"Text", L"L64"}});
        AddRow(session_, L"QZ_Linemend",
               {std::wstring(L"Cfg"), std::wstring(L""), std::monostate{}, std::wstring(L"bytes"), 3,
                std::monostate{}});
        AddRow(session_, L"QZ_Linemend",
               {std::wstring(L"Cfg"), std::wstring(L"port=80"), -1, std::monostate{}, std::monostate{},
                std::wstring(L"t")});
        database_ = OwnedHandle(MsiGetActiveDatabase(session_));
    }

    OwnedHandle OpenView(const wchar_t* query = kQuery) {
        OwnedHandle view;
        EXPECT_EQ(MsiDatabaseOpenViewW(database_.Get(), query, view.Receive()), ERROR_SUCCESS);
        return view;
    }

    OwnedHandle database_;
};

TEST_F(InstallerViewsTest, FetchNeedsExecutionAndEndsWithNoMoreItems) {
    OwnedHandle view = OpenView();
    OwnedHandle record;
    EXPECT_EQ(MsiViewFetch(view.Get(), record.Receive()), ERROR_FUNCTION_FAILED);
    EXPECT_EQ(record.Get(), 0u);
    ASSERT_EQ(MsiViewExecute(view.Get(), 0), ERROR_SUCCESS);
    OwnedHandle first, second, end;
    EXPECT_EQ(MsiViewFetch(view.Get(), first.Receive()), ERROR_SUCCESS);
    EXPECT_EQ(MsiViewFetch(view.Get(), second.Receive()), ERROR_SUCCESS);
    EXPECT_EQ(MsiViewFetch(view.Get(), end.Receive()), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(end.Get(), 0u);
    EXPECT_EQ(MsiViewFetch(view.Get(), end.Receive()), ERROR_NO_MORE_ITEMS);
}

TEST_F(InstallerViewsTest, ClosedViewFetchesNothingUntilExecutedAgain) {
    OwnedHandle view = OpenView();
    ASSERT_EQ(MsiViewExecute(view.Get(), 0), ERROR_SUCCESS);
    ASSERT_EQ(MsiViewClose(view.Get()), ERROR_SUCCESS);
    OwnedHandle record;
    EXPECT_EQ(MsiViewFetch(view.Get(), record.Receive()), ERROR_FUNCTION_FAILED);
    ASSERT_EQ(MsiViewExecute(view.Get(), 0), ERROR_SUCCESS);
    EXPECT_EQ(MsiViewFetch(view.Get(), record.Receive()), ERROR_SUCCESS);
}

TEST_F(InstallerViewsTest, ColumnInfoGivesNamesAndTypesAsDeclared) {
    OwnedHandle view = OpenView();
    ASSERT_EQ(MsiViewExecute(view.Get(), 0), ERROR_SUCCESS);
    OwnedHandle names, types;
    ASSERT_EQ(MsiViewGetColumnInfo(view.Get(), MSICOLINFO_NAMES, names.Receive()), ERROR_SUCCESS);
    ASSERT_EQ(MsiViewGetColumnInfo(view.Get(), MSICOLINFO_TYPES, types.Receive()), ERROR_SUCCESS);
    const std::vector<std::wstring> expectedNames = {L"LinemendSet", L"FindPattern", L"Order",
                                                     L"Data",        L"Temp",        L"Text"};
    const std::vector<std::wstring> expectedTypes = {L"s72", L"S255", L"I2", L"v0", L"j4", L"L64"};
    ASSERT_EQ(MsiRecordGetFieldCount(names.Get()), 6u);
    ASSERT_EQ(MsiRecordGetFieldCount(types.Get()), 6u);
    for (UINT i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(RecordString(names.Get(), i), expectedNames[i - 1]);
        EXPECT_EQ(RecordString(types.Get(), i), expectedTypes[i - 1]);
    }
    OwnedHandle other;
    EXPECT_EQ(MsiViewGetColumnInfo(view.Get(), static_cast<MSICOLINFO>(2), other.Receive()), ERROR_INVALID_PARAMETER);
}

TEST_F(InstallerViewsTest, FetchedFieldsKeepNullIntegersApartFromNumbersAndStreamsAreNoText) {
    OwnedHandle view = OpenView();
    ASSERT_EQ(MsiViewExecute(view.Get(), 0), ERROR_SUCCESS);
    OwnedHandle first, second;  // ordered by Order: -1 comes after the null
    ASSERT_EQ(MsiViewFetch(view.Get(), first.Receive()), ERROR_SUCCESS);
    ASSERT_EQ(MsiViewFetch(view.Get(), second.Receive()), ERROR_SUCCESS);

    EXPECT_EQ(MsiRecordGetFieldCount(first.Get()), 6u);
    EXPECT_EQ(RecordString(first.Get(), 1), L"Cfg");
    EXPECT_EQ(RecordString(first.Get(), 2), L"") << "an empty string is stored as null";
    EXPECT_EQ(MsiRecordGetInteger(first.Get(), 3), MSI_NULL_INTEGER);
    EXPECT_EQ(RecordString(first.Get(), 3), L"");
    EXPECT_EQ(MsiRecordGetInteger(first.Get(), 5), 3);
    EXPECT_EQ(RecordString(second.Get(), 2), L"port=80");
    EXPECT_EQ(MsiRecordGetInteger(second.Get(), 3), -1);
    EXPECT_EQ(RecordString(second.Get(), 3), L"-1");
    EXPECT_EQ(RecordString(second.Get(), 6), L"t");

    UINT result = 0;
    RecordString(first.Get(), 4, &result);
    EXPECT_EQ(result, kInvalidDatatype);
    EXPECT_EQ(MsiRecordGetInteger(first.Get(), 4), MSI_NULL_INTEGER);
    RecordString(second.Get(), 4, &result);
    EXPECT_EQ(result, ERROR_SUCCESS) << "a null stream field is plain null";
}

TEST_F(InstallerViewsTest, ViewCallsRefuseOtherHandles) {
    OwnedHandle record(MsiCreateRecord(1));
    OwnedHandle view;
    EXPECT_EQ(MsiDatabaseOpenViewW(session_, kQuery, view.Receive()), ERROR_INVALID_HANDLE);
    EXPECT_EQ(MsiDatabaseOpenViewW(record.Get(), kQuery, view.Receive()), ERROR_INVALID_HANDLE);
    EXPECT_EQ(MsiDatabaseOpenViewW(database_.Get(), kQuery, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MsiViewExecute(database_.Get(), 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(MsiViewFetch(record.Get(), view.Receive()), ERROR_INVALID_HANDLE);
    EXPECT_EQ(MsiViewGetColumnInfo(0, MSICOLINFO_NAMES, view.Receive()), ERROR_INVALID_HANDLE);
    EXPECT_EQ(MsiViewClose(session_), ERROR_INVALID_HANDLE);
}

TEST_F(InstallerViewsTest, FaultsNameTheQueryOfTheView) {
    const wchar_t other[] = L"SELECT * FROM `QZ_Linemend`";
    FailCallsOn("MsiDatabaseOpenViewW", other, ERROR_INVALID_HANDLE_STATE);
    FailCallsOn("MsiViewExecute", kQuery);
    OwnedHandle refused;
    EXPECT_EQ(MsiDatabaseOpenViewW(database_.Get(), other, refused.Receive()), ERROR_INVALID_HANDLE_STATE);
    EXPECT_EQ(refused.Get(), 0u);
    OwnedHandle view = OpenView();
    EXPECT_EQ(MsiViewExecute(view.Get(), 0), ERROR_FUNCTION_FAILED);

    ClearFaults();
    FailCallsOn("MsiViewFetch", kQuery, ERROR_NOT_ENOUGH_MEMORY);
    ASSERT_EQ(MsiViewExecute(view.Get(), 0), ERROR_SUCCESS);
    OwnedHandle record;
    EXPECT_EQ(MsiViewFetch(view.Get(), record.Receive()), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(record.Get(), 0u);
}

}  // namespace
}  // namespace standin::testing
