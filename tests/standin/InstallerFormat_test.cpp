// MsiFormatRecordW: property and field references, escapes, the dump form.
#include "standin/InstallerTestSupport.h"
#include "support/FormattingTable.h"

namespace standin::testing {
namespace {

class InstallerFormatTest : public HostInstallerTest {
protected:
    void SetUp() override {
        HostInstallerTest::SetUp();
        SetProperty(session_, L"PORT", L"8080");
        SetProperty(session_, L"NESTED", L"[PORT]");
        SetProperty(session_, L"PTR", L"DBPASS");
        SetProperty(session_, L"DBPASS", L"S3cr3t");
        SetEnvironmentValue(L"Temp", L"C:\\Temp");
    }
};

TEST_F(InstallerFormatTest, TemplatesFormatLikeTheInstaller) {
    struct Case {
        const char* name;
        std::wstring templateText;
        std::wstring expected;
    };
    const Case cases[] = {
        {"Property", L"port=[PORT]", L"port=8080"},
        {"UnsetPropertyIsEmpty", L"port=[NOPE];", L"port=;"},
        {"PropertyNamesAreCaseSensitive", L"[port]", L""},
        {"FieldText", L"[1]-[2]", L"one-42"},
        {"NullFieldIsEmpty", L"<[3]>", L"<>"},
        {"FieldPastTheEndIsEmpty", L"<[9]>", L"<>"},
        {"EscapedOpeningBracket", L"[\\[]", L"["},
        {"EscapedClosingBracket", L"[\\]]", L"]"},
        {"EscapedBracketsAroundAName", L"a [\\[]PORT[\\]] b", L"a [PORT] b"},
        {"EscapedOtherCharacter", L"[\\x][\\\\]", L"x\\"},
        {"NulCharacter", L"a[~]b", std::wstring(L"a\0b", 3)},
        {"ReplacedValueIsNotFormattedAgain", L"[NESTED]", L"[PORT]"},
        {"FieldValueIsNotFormattedAgain", L"[4]", L"[PORT]"},
        {"UnmatchedOpeningBracket", L"a[PORT", L"a[PORT"},
        {"LoneClosingBracket", L"a]b", L"a]b"},
        {"EmptyBracketsAreBlank", L"a[]b", L"ab"},
        {"UnresolvedReferenceKinds", L"[$Comp][#File][!File]", L"[$Comp][#File][!File]"},
        {"EnvironmentNameIgnoresCase", L"[%TEMP]|[%temp]", L"C:\\Temp|C:\\Temp"},
        {"UnsetEnvironmentIsEmpty", L"<[%NOPE]>", L"<>"},
        {"LonePercentIsBlank", L"<[%]>", L"<>"},
        {"EscapeKeepsOneCharacter", L"[\\ab]<[\\]>", L"a<>"},
        {"InnerReferenceNamesTheOuter", L"[[PTR]]", L"S3cr3t"},
        {"BracesOfSetPropertiesGo", L"{[PORT]}", L"8080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedHandle record(
            MakeRecord({c.templateText, std::wstring(L"one"), 42, std::monostate{}, std::wstring(L"[PORT]")}));
        UINT result = 1;
        EXPECT_EQ(Formatted(session_, record.Get(), &result), c.expected);
        EXPECT_EQ(result, ERROR_SUCCESS);
    }
}

// The rows the Wine suite holds the installer to, in a one-field record as the library formats a
// table value. Rows the installer resolves from its own tables stay as written here.
TEST_F(InstallerFormatTest, TableValuesFormatAsTheInstallerUnderWineFormatsThem) {
    linemender::testing::SetFormattingTableProperties(session_);
    const auto cases = linemender::testing::InstallerFormattingCases();
    ASSERT_GT(cases.size(), 30u);
    for (const auto& c : cases) {
        if (c.kind == "wine") continue;
        SCOPED_TRACE(c.name);
        OwnedHandle record(MakeRecord({c.text, std::monostate{}}));
        EXPECT_EQ(Formatted(session_, record.Get()), c.kind == "installer" ? c.text : c.expected);
    }
}

TEST_F(InstallerFormatTest, EmptyTemplateGivesTheRecordDump) {
    OwnedHandle record(MakeRecord({std::monostate{}, std::wstring(L"one"), std::monostate{}, -3}));
    EXPECT_EQ(Formatted(session_, record.Get()), L"1: one 2:  3: -3 ");
    OwnedHandle fieldless(MakeRecord({std::monostate{}}));
    UINT result = 1;
    EXPECT_EQ(Formatted(session_, fieldless.Get(), &result), L"");
    EXPECT_EQ(result, ERROR_SUCCESS);
}

TEST_F(InstallerFormatTest, WithoutSessionPropertiesAreEmptyAndFieldsStillFormat) {
    OwnedHandle record(MakeRecord({std::wstring(L"[PORT]|[1]|[\\[]"), std::wstring(L"one")}));
    EXPECT_EQ(Formatted(0, record.Get()), L"|one|[");
}

TEST_F(InstallerFormatTest, BadHandlesAreRefused) {
    OwnedHandle record(MakeRecord({std::wstring(L"x")}));
    UINT result = 0;
    EXPECT_EQ(Formatted(session_, 0, &result), L"");
    EXPECT_EQ(result, ERROR_INVALID_HANDLE);
    EXPECT_EQ(Formatted(session_ + 1000, record.Get(), &result), L"");
    EXPECT_EQ(result, ERROR_INVALID_HANDLE);
    EXPECT_EQ(Formatted(record.Get(), record.Get(), &result), L"");
    EXPECT_EQ(result, ERROR_INVALID_HANDLE);
}

TEST_F(InstallerFormatTest, FaultOnTemplateFailsOnlyThatTemplate) {
    FailCallsOn("MsiFormatRecordW", L"port=[PORT]", ERROR_OUTOFMEMORY);
    OwnedHandle failing(MakeRecord({std::wstring(L"port=[PORT]")}));
    OwnedHandle other(MakeRecord({std::wstring(L"[PORT]")}));
    UINT result = 0;
    EXPECT_EQ(Formatted(session_, failing.Get(), &result), L"");
    EXPECT_EQ(result, ERROR_OUTOFMEMORY);
    EXPECT_EQ(Formatted(session_, other.Get()), L"8080");
}

}  // namespace
}  // namespace standin::testing
