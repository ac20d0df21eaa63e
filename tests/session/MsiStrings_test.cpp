// Text formatted by the installer through a record made for it.
#include <string>

#include "session/MsiStrings.h"
#include "support/InstallerFixture.h"

namespace linemender::testing {
namespace {

class MsiStringsTest : public InstallerTest {};

TEST_F(MsiStringsTest, FormatMsiTextFormatsAsTheInstallerDoes) {
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring formatted;
    };
    // An unset property disappears from the text while its surroundings stay: "port=[NOPORT];"
    // becomes "port=;". The escapes [\[] and [\]] yield plain brackets, so "settings" is not taken
    // for a property name.
    const Case cases[] = {
        {"Property", L"port=[PORT]", L"port=8080"},
        {"UnsetPropertyFormatsAway", L"port=[NOPORT];", L"port=;"},
        {"Environment", L"[%TEMP]\\x", L"C:\\Temp\\x"},
        {"EscapedBrackets", L"[\\[]settings[\\]]", L"[settings]"},
        {"Empty", L"", L""},
    };
    standin::SetProperty(session_, L"PORT", L"8080");
    standin::SetEnvironmentValue(L"TEMP", L"C:\\Temp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatMsiText(session_, c.text), c.formatted);
    }
    EXPECT_EQ(standin::OpenHandleCount(), 0);  // the record is closed
}

// The three functions are the steps of one formatting: make the record, set its text, format it. A
// refusal at any of them gives empty text, not the unformatted input. Repeating the call once the
// faults are cleared shows that the failure left nothing behind.
TEST_F(MsiStringsTest, FormatMsiTextIsEmptyWhenTheInstallerRefuses) {
    standin::SetProperty(session_, L"PORT", L"8080");
    for (const char* function : {"MsiCreateRecord", "MsiRecordSetStringW", "MsiFormatRecordW"}) {
        SCOPED_TRACE(function);
        standin::FailNthCall(function);
        EXPECT_EQ(FormatMsiText(session_, L"port=[PORT]"), L"");
        standin::ClearFaults();
        EXPECT_EQ(FormatMsiText(session_, L"port=[PORT]"), L"port=8080");
    }
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

}  // namespace
}  // namespace linemender::testing
