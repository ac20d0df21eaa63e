// Records: field count and bounds, nulls, and reading fields as text or integers.
#include "standin/InstallerTestSupport.h"

namespace standin::testing {
namespace {

using InstallerRecordsTest = HostInstallerTest;

TEST_F(InstallerRecordsTest, RecordHasFieldsZeroToCountAllNull) {
    OwnedHandle record(MsiCreateRecord(2));
    ASSERT_NE(record.Get(), 0u);
    EXPECT_EQ(MsiRecordGetFieldCount(record.Get()), 2u);
    for (UINT field = 0; field <= 2; ++field) {
        SCOPED_TRACE(field);
        UINT result = 1;
        EXPECT_EQ(RecordString(record.Get(), field, &result), L"");
        EXPECT_EQ(result, ERROR_SUCCESS);
        EXPECT_EQ(MsiRecordGetInteger(record.Get(), field), MSI_NULL_INTEGER);
    }
}

TEST_F(InstallerRecordsTest, FieldsPastTheCountAreRefusedOrEmpty) {
    OwnedHandle record(MsiCreateRecord(1));
    EXPECT_EQ(MsiRecordSetStringW(record.Get(), 2, L"x"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MsiRecordSetInteger(record.Get(), 2, 5), ERROR_INVALID_PARAMETER);
    UINT result = 1;
    EXPECT_EQ(RecordString(record.Get(), 2, &result), L"");
    EXPECT_EQ(result, ERROR_SUCCESS);
    EXPECT_EQ(MsiRecordGetInteger(record.Get(), 2), MSI_NULL_INTEGER);
    EXPECT_EQ(MsiRecordGetFieldCount(record.Get()), 1u);
}

TEST_F(InstallerRecordsTest, FieldsReadAsTextAndAsIntegers) {
    struct Case {
        const char* name;
        FieldValue value;
        std::wstring text;
        int integer;
    };
    const Case cases[] = {
        {"Text", std::wstring(L"abc"), L"abc", MSI_NULL_INTEGER},
        {"EmptyTextIsNull", std::wstring(L""), L"", MSI_NULL_INTEGER},
        {"DecimalText", std::wstring(L"-17"), L"-17", -17},
        {"TextWithBlank", std::wstring(L" 17"), L" 17", MSI_NULL_INTEGER},
        {"TextPastIntegerRange", std::wstring(L"4294967296"), L"4294967296", MSI_NULL_INTEGER},
        {"Integer", 4112, L"4112", 4112},
        {"NegativeInteger", -1, L"-1", -1},
        {"NullIntegerIsNull", MSI_NULL_INTEGER, L"", MSI_NULL_INTEGER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedHandle record(MakeRecord({std::monostate{}, c.value}));
        EXPECT_EQ(RecordString(record.Get(), 1), c.text);
        EXPECT_EQ(MsiRecordGetInteger(record.Get(), 1), c.integer);
    }
}

TEST_F(InstallerRecordsTest, SettingEmptyOrNullStringClearsTheField) {
    OwnedHandle record(MsiCreateRecord(1));
    MsiRecordSetInteger(record.Get(), 1, 5);
    EXPECT_EQ(MsiRecordSetStringW(record.Get(), 1, L""), ERROR_SUCCESS);
    EXPECT_EQ(MsiRecordGetInteger(record.Get(), 1), MSI_NULL_INTEGER);
    MsiRecordSetStringW(record.Get(), 1, L"x");
    EXPECT_EQ(MsiRecordSetStringW(record.Get(), 1, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RecordString(record.Get(), 1), L"");
}

TEST_F(InstallerRecordsTest, InvalidHandlesGiveDocumentedFailureValues) {
    const MSIHANDLE unknown = session_ + 1000;
    for (MSIHANDLE handle : {MSIHANDLE{0}, unknown, session_}) {
        SCOPED_TRACE(handle);
        UINT result = 0;
        EXPECT_EQ(MsiRecordGetFieldCount(handle), static_cast<UINT>(-1));
        EXPECT_EQ(MsiRecordGetInteger(handle, 0), MSI_NULL_INTEGER);
        EXPECT_EQ(MsiRecordSetStringW(handle, 0, L"x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(MsiRecordSetInteger(handle, 0, 1), ERROR_INVALID_HANDLE);
        RecordString(handle, 0, &result);
        EXPECT_EQ(result, ERROR_INVALID_HANDLE);
    }
}

TEST_F(InstallerRecordsTest, FailingCreateRecordAnswersZero) {
    FailNthCall("MsiCreateRecord", 2, ERROR_OUTOFMEMORY);
    OwnedHandle first(MsiCreateRecord(1));
    OwnedHandle second(MsiCreateRecord(1));
    OwnedHandle third(MsiCreateRecord(1));
    EXPECT_NE(first.Get(), 0u);
    EXPECT_EQ(second.Get(), 0u);
    EXPECT_NE(third.Get(), 0u);
    EXPECT_EQ(OpenHandleCount(), 2);
}

TEST_F(InstallerRecordsTest, FailingStringCallAnswersFaultCode) {
    OwnedHandle record(MakeRecord({std::wstring(L"x")}));
    FailNthCall("MsiRecordGetStringW", 1, ERROR_OUTOFMEMORY);
    UINT result = 0;
    EXPECT_EQ(RecordString(record.Get(), 0, &result), L"");
    EXPECT_EQ(result, ERROR_OUTOFMEMORY);
    EXPECT_EQ(RecordString(record.Get(), 0), L"x");
}

}  // namespace
}  // namespace standin::testing
