#include "session/MsiRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/control.h"
#include "support/FormattingTable.h"
#include "support/InstallerFixture.h"

namespace linemender {
namespace {

using Fields = std::vector<standin::FieldValue>;

class MsiRecordTest : public testing::InstallerTest {
protected:
    // The fields of the record as the installer receives it in a message.
    Fields Sent(const MsiHandle& record) {
        standin::ClearMessages(session_);
        MsiProcessMessage(session_, INSTALLMESSAGE_ACTIONDATA, record.Get());
        const auto messages = standin::Messages(session_);
        return messages.empty() ? Fields{} : messages.back().fields;
    }
};

TEST_F(MsiRecordTest, MakeRecordHasOneFieldPerValueAndTheTemplateInFieldZero) {
    const std::wstring path = L"C:\\App\\app.ini";
    struct Case {
        const char* name;
        MsiHandle record;
        Fields fields;
    };
    Case cases[] = {
        {"numbers", MakeRecord({3, 300000}), {std::monostate{}, 3, 300000}},
        {"a text", MakeRecord({path}), {std::monostate{}, path}},
        {"template and null fields",
         MakeRecord(L"line", {kNullField, kNullField}),
         {L"line", std::monostate{}, std::monostate{}}},
        {"mixed", MakeRecord(L"[1]", {L"text", 7, kNullField}), {L"[1]", L"text", 7, std::monostate{}}},
        {"no values", MakeRecord(L"only", {}), {L"only"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sent(c.record), c.fields);
    }
}

TEST_F(MsiRecordTest, MakeRecordKeepsTheValuesTheInstallerTakes) {
    standin::FailNthCall("MsiRecordSetStringW", 2);  // the template is the first
    const MsiHandle record = MakeRecord(L"[1] [2]", {L"lost", L"kept"});
    EXPECT_EQ(Sent(record), (Fields{L"[1] [2]", std::monostate{}, L"kept"}));

    standin::FailNthCall("MsiCreateRecord");
    EXPECT_FALSE(MakeRecord({1}));
    EXPECT_EQ(standin::OpenHandleCount(), 1);  // the first record only
}

TEST_F(MsiRecordTest, TryFormatRecordFormatsPropertiesAndFields) {
    standin::SetProperty(session_, L"PORT", L"8080");
    const std::vector<RecordValue> values = {kNullField, L"C:\\a.txt", 5};
    EXPECT_EQ(TryFormatRecord(session_, L"[PORT]: [2] [3][1]", values), L"8080: C:\\a.txt 5");
    EXPECT_EQ(FormatText(session_, L"port=[PORT]"), L"port=8080");
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

// The installer lists the fields of a record without a template: an empty one is empty text.
TEST_F(MsiRecordTest, EmptyTemplateFormatsToEmptyTextWithoutAsking) {
    EXPECT_EQ(TryFormatRecord(session_, L"", std::vector<RecordValue>{L"x"}), L"");
    EXPECT_EQ(FormatText(session_, L""), L"");
    EXPECT_EQ(standin::CallCount("MsiCreateRecord"), 0);
}

// The rule is proven on the table the Wine suite holds the installer to: every text it lets pass
// unasked comes out of the installer as it went in, and those it asks about include every text
// the installer changes.
TEST_F(MsiRecordTest, TextsTheRuleLeavesUnaskedAreThoseTheInstallerLeavesAsTheyAre) {
    testing::SetFormattingTableProperties(session_);
    const auto cases = testing::InstallerFormattingCases();
    ASSERT_GT(cases.size(), 30u);
    int unasked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool changes = c.kind == "installer" || c.expected != c.text;
        if (FormattingCannotChange(c.text)) {
            EXPECT_FALSE(changes);
            ++unasked;
        }
        const int before = standin::CallCount("MsiFormatRecordW");
        const std::wstring formatted = FormatText(session_, c.text);
        EXPECT_EQ(standin::CallCount("MsiFormatRecordW") - before, FormattingCannotChange(c.text) ? 0 : 1);
        if (c.kind != "installer" && c.kind != "wine") {
            EXPECT_EQ(formatted, c.expected);
        }
    }
    EXPECT_GE(unasked, 3) << "the table holds texts the rule leaves unasked";
}

// A text the installer was not given whole is never taken for its formatting.
TEST_F(MsiRecordTest, AnyRefusedStepFormatsNothing) {
    struct Case {
        const char* name;
        const char* function;
        int nth;
        bool oneField;  // the step is one FormatText takes too
    };
    const Case cases[] = {
        {"record", "MsiCreateRecord", 1, true},      {"template", "MsiRecordSetStringW", 1, true},
        {"value", "MsiRecordSetStringW", 2, false},  {"number", "MsiRecordSetInteger", 1, false},
        {"formatting", "MsiFormatRecordW", 1, true},
    };
    const std::vector<RecordValue> values = {L"C:\\a.txt", 5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ClearFaults();
        standin::FailNthCall(c.function, c.nth);
        EXPECT_EQ(TryFormatRecord(session_, L"[1] [2]", values), std::nullopt);
        if (c.oneField) {
            standin::FailNthCall(c.function, c.nth);
            EXPECT_EQ(FormatText(session_, L"x=[PORT]"), L"");
        }
        EXPECT_EQ(standin::OpenHandleCount(), 0);
    }
}

}  // namespace
}  // namespace linemender
