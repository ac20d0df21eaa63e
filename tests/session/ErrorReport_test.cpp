/*
 * Exercises ReportError, LookupErrorTemplate, FormatErrorText and TryFormatTemplate against the
 * simulated installer. A deferred session receives an error as one installer message, while an
 * immediate one gets a message box, and session zero gets neither. Numbered errors find their text
 * in the Error table: the lookup joins the rows, a record fills in the arguments, and the result
 * is shown only if the formatting succeeded. The tests set up the session, table rows and faults
 * first, then call, then read back the captured boxes, messages, log lines and open handles.
 */
#include "session/ErrorReport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "session/Exception.h"
#include "session/SessionLogger.h"
#include "standin/control.h"
#include "support/InstallerFixture.h"
#include "support/LogLines.h"

namespace linemender {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Fields = std::vector<standin::FieldValue>;

constexpr wchar_t Module[] = L"..\\src\\TxtManager";
// The high byte holds the installer's message type and the low bits the message box icon, so both
// constants have to be compared whole; checking the type alone would let a lost icon pass.
constexpr auto WarningWithIcon = static_cast<INSTALLMESSAGE>(0x02000030);
constexpr auto ErrorWithIcon = static_cast<INSTALLMESSAGE>(0x01000010);

// The session_ used throughout comes from InstallerTest. It acts as an immediate session until
// SetDeferred is called on it.
class ErrorReportTest : public testing::InstallerTest {
protected:
    // Messages other than log lines.
    std::vector<standin::CapturedMessage> Reported() const { return testing::ReportedMessages(session_); }
};

// In a deferred action the number travels in field 1 and the arguments start at field 2. Field 0
// stays null because the installer itself then looks up the template by that number.
TEST_F(ErrorReportTest, DeferredNumberedErrorSendsNumberAndArgumentsWithEmptyTemplate) {
    standin::SetDeferred(session_, true);
    ReportError(Exception(Module, 241, 4112, L"C:\\data\\a.txt", L"second"), session_);
    const auto reported = Reported();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].type, ErrorWithIcon);
    EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, 4112, L"C:\\data\\a.txt", L"second"}));
    EXPECT_THAT(standin::MessageBoxes(), IsEmpty());
}

// The argument list already ends at the first empty argument when the Exception is built, so
// L"dropped" is lost although it has text. The record is left with the null template and the
// number 4112.
TEST_F(ErrorReportTest, DeferredErrorWithEmptyFirstArgumentCarriesNoArguments) {
    standin::SetDeferred(session_, true);
    ReportError(Exception(Module, 241, 4112, L"", L"dropped"), session_);
    const auto reported = Reported();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, 4112}));
}

// An error with a ready message has no number to look up. Its text goes in as data of field 1
// under the template "[1]", so brackets inside the message are not read as references. It is sent
// as a warning, unlike the numbered error, and the record ends with a null field 2.
TEST_F(ErrorReportTest, DeferredMessageErrorSendsWarningWithFirstFieldTemplate) {
    standin::SetDeferred(session_, true);
    ReportError(Exception(Module, 294, std::wstring(L" COM Error [0x8007000e]: (Out of memory)")), session_);
    const auto reported = Reported();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].type, WarningWithIcon);
    EXPECT_EQ(reported[0].fields, (Fields{L"[1]", L" COM Error [0x8007000e]: (Out of memory)", std::monostate{}}));
    EXPECT_EQ(reported[0].text, L" COM Error [0x8007000e]: (Out of memory)");
}

// Attaching the logger without enabling the debug log keeps the log empty, yet the report still
// arrives, because it goes to the session directly and not through SessionLogger.
TEST_F(ErrorReportTest, ReportDoesNotDependOnDebugLogging) {
    standin::SetDeferred(session_, true);
    SessionLogger::Instance().Attach(session_, L"QZ_LinemenderConfig");  // no atom: logging off
    ReportError(Exception(Module, 291, 4116, L"C:\\a.txt"), session_);
    EXPECT_EQ(Reported().size(), 1u);
    EXPECT_THAT(standin::LogLines(session_), IsEmpty());
}

TEST_F(ErrorReportTest, ImmediateMessageErrorShowsErrorBoxOwnedByForegroundWindow) {
    ReportError(Exception(Module, 150, std::wstring(L"Something failed")), session_);
    const auto boxes = standin::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, standin::ForegroundWindow());
    EXPECT_EQ(boxes[0].text, L"Something failed");
    // No caption is passed at all, which is different from an empty one: Windows then supplies its
    // own default title.
    EXPECT_EQ(boxes[0].caption, std::nullopt);
    EXPECT_EQ(boxes[0].style, MB_ICONERROR | MB_OK);
    EXPECT_THAT(Reported(), IsEmpty());
}

// The immediate path leaves field 1 empty, where the deferred path puts the number. So [2] and [3]
// take the two arguments and "([1])" comes out as "()".
TEST_F(ErrorReportTest, ImmediateNumberedErrorShowsTheFormattedTemplate) {
    AddError(4112, L"Cannot read [2], [3] ([1]).");
    ReportError(Exception(Module, 241, 4112, L"C:\\a.txt", L"again"), session_);
    const auto boxes = standin::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Cannot read C:\\a.txt, again ().");
    EXPECT_EQ(boxes[0].style, MB_ICONERROR | MB_OK);
    EXPECT_THAT(Reported(), IsEmpty());
}

TEST_F(ErrorReportTest, ImmediateNumberedErrorShowsNothingWithoutTemplate) {
    struct Case {
        const char* name;
        bool errorTable;
    };
    // The first case needs a database without the Error table. AddError in the second case creates
    // it, and the table stays, so swapping the cases would leave the first one untested. The row
    // added is 4116 while the error asks for 4112.
    const Case cases[] = {{"NoErrorTable", false}, {"NoRowForTheNumber", true}};  // in this order
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.errorTable) AddError(4116, L"Cannot write [2].");
        ReportError(Exception(Module, 241, 4112, L"C:\\a.txt"), session_);
        EXPECT_THAT(standin::MessageBoxes(), IsEmpty());
        EXPECT_THAT(Reported(), IsEmpty());
    }
}

// A failed formatting is not an empty text: only what the installer formatted is shown.
TEST_F(ErrorReportTest, ImmediateTemplateThatCannotBeFormattedShowsNothing) {
    // The nth call of the named function is refused, and formatCalls is how often MsiFormatRecordW
    // may be reached. A refusal while the record is being built must stop before formatting, hence
    // 0; a refused first ask must not be followed by a second, hence 1.
    struct Case {
        const char* name;
        const char* function;
        int nth;
        int formatCalls;
    };
    const Case cases[] = {
        {"first ask refused", "MsiFormatRecordW", 1, 1},
        {"record refused", "MsiCreateRecord", 1, 0},
        {"template refused", "MsiRecordSetStringW", 1, 0},
        {"argument refused", "MsiRecordSetStringW", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows with the same number are joined into one template, so adding 4112 again to the same
        // session would give the next case a doubled text.
        StartNewSession();
        AddError(4112, L"Cannot read [2].");
        standin::ClearFaults();
        standin::FailNthCall(c.function, c.nth);
        // Only the difference counts, so calls made by earlier cases do not disturb the
        // expectation.
        const int formatCallsBefore = standin::CallCount("MsiFormatRecordW");
        ReportError(Exception(Module, 241, 4112, L"C:\\a.txt"), session_);
        EXPECT_THAT(standin::MessageBoxes(), IsEmpty());
        EXPECT_EQ(standin::CallCount("MsiFormatRecordW") - formatCallsBefore, c.formatCalls);
        EXPECT_EQ(standin::OpenHandleCount(), 0);
    }
}

// The template "[1]" refers to the field left empty for the number, so the installer succeeds with
// empty text. That still opens a box, which keeps this outcome apart from a refused formatting,
// where nothing is shown.
TEST_F(ErrorReportTest, ImmediateTemplateFormattedToEmptyTextShowsAnEmptyBox) {
    AddError(4112, L"[1]");
    ReportError(Exception(Module, 241, 4112, L"C:\\a.txt"), session_);
    const auto boxes = standin::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"");
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

// The logger is attached to a live session with logging on, so an error reported to session zero
// must not leak into that other session either, be it as a message or as a log line.
TEST_F(ErrorReportTest, SessionZeroReportsAndLogsNothing) {
    AddError(4112, L"Cannot read [2].");
    AttachWithDebugLog(L"QZ_LinemenderConfig");
    ReportError(Exception(Module, 241, 4112, L"C:\\a.txt"), 0);
    ReportError(Exception(Module, 150, std::wstring(L"Something failed")), 0);
    EXPECT_THAT(standin::MessageBoxes(), IsEmpty());
    EXPECT_THAT(standin::Messages(session_), IsEmpty());
}

TEST_F(ErrorReportTest, LookupErrorTemplateAnswersTheMessageAndLogsIt) {
    AddError(4112, L"Cannot read [2].");
    AddError(4116, L"Cannot write [2].");
    AttachWithDebugLog(L"QZ_LinemenderConfig");
    EXPECT_EQ(LookupErrorTemplate(session_, 4116), L"Cannot write [2].");
    EXPECT_THAT(standin::LogLines(session_),
                Contains(L"QZ_LinemenderConfig: Error template [4116]: Cannot write [2]."));
}

// The line follows every row with the text joined so far; the number is written unsigned.
TEST_F(ErrorReportTest, LookupErrorTemplateLogsTheTextSoFarAfterEachRow) {
    // The row for 7 lies between the two for -5 to show that the query picks by number and that
    // the matching rows are joined in order, with nothing put between them.
    AddError(-5, L"first ");
    AddError(7, L"other");
    AddError(-5, L"second");
    AttachWithDebugLog(L"QZ_LinemenderConfig");
    // Drops whatever was captured before, so that the list below holds only the lines of the
    // lookup itself.
    standin::ClearMessages(session_);
    // The query carries the number signed, as -5, but the template line prints it as unsigned 32
    // bits: 4294967296 - 5 = 4294967291.
    EXPECT_EQ(LookupErrorTemplate(session_, -5), L"first second");
    EXPECT_THAT(standin::LogLines(session_),
                ElementsAre(L"QZ_LinemenderConfig: MsiTableReader: Getting the active MSI database for this "
                            L"installation session...",
                            L"QZ_LinemenderConfig: SELECT Query: [SELECT * FROM `Error` WHERE Error = -5].",
                            L"QZ_LinemenderConfig: MsiTableReader::ExecuteQuery [SELECT * FROM `Error` WHERE "
                            L"Error = -5]...",
                            L"QZ_LinemenderConfig: Error template [4294967291]: first ",
                            L"QZ_LinemenderConfig: Error template [4294967291]: first second"));
}

// The first lookup runs with no Error table, the next two with a table that holds only 4116.
// Asking for -4116 shows that the sign takes part in the match.
TEST_F(ErrorReportTest, LookupErrorTemplateIsEmptyWithoutRowOrTable) {
    EXPECT_THAT(LookupErrorTemplate(session_, 4112), IsEmpty());
    AddError(4116, L"Cannot write [2].");
    EXPECT_THAT(LookupErrorTemplate(session_, 4112), IsEmpty());
    EXPECT_THAT(LookupErrorTemplate(session_, -4116), IsEmpty());
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

// What `linemend check` shows for a file that would fail is what the installer shows for it.
TEST_F(ErrorReportTest, FormatErrorTextFillsTheTemplateWithTheArgumentsOrGivesNothing) {
    struct Case {
        const char* name;
        std::int32_t number;
        std::vector<std::wstring> arguments;
        const char* failing;  // a function that refuses, or null
        std::optional<std::wstring> expected;
    };
    const Case cases[] = {
        {"one argument", 4112, {L"C:\\a.txt"}, nullptr, L"Cannot read C:\\a.txt ()."},
        {"two arguments", 4112, {L"C:\\a.txt", L"again"}, nullptr, L"Cannot read C:\\a.txt (again)."},
        {"no row for the number", 4116, {L"C:\\a.txt"}, nullptr, std::nullopt},
        {"formatting refused", 4112, {L"C:\\a.txt"}, "MsiFormatRecordW", std::nullopt},
    };
    // Added once, outside the loop, because a second row for 4112 would be appended to the
    // template. With one argument [3] has no value, so "([3])" becomes "()".
    AddError(4112, L"Cannot read [2] ([3]).");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a fault left armed by an earlier case before the next one is set.
        standin::ClearFaults();
        if (c.failing != nullptr) standin::FailNthCall(c.failing);
        EXPECT_EQ(FormatErrorText(session_, c.number, c.arguments), c.expected);
        EXPECT_EQ(standin::OpenHandleCount(), 0);
        EXPECT_THAT(standin::MessageBoxes(), IsEmpty());
    }
}

// What the immediate action shows and what linemend check previews come from the same record.
TEST_F(ErrorReportTest, TryFormatTemplateGivesTheArgumentsFromFieldTwoAndLeavesTheNumberOut) {
    standin::SetProperty(session_, L"ProductName", L"Demo");
    EXPECT_EQ(TryFormatTemplate(session_, L"[ProductName]: cannot read [2] ([3]).[1]", {L"C:\\a.txt", L"busy"}),
              L"Demo: cannot read C:\\a.txt (busy).");
    // An empty template yields empty text, not nullopt; nullopt is kept for a formatting that was
    // refused.
    EXPECT_EQ(TryFormatTemplate(session_, L"", {L"C:\\a.txt"}), L"");
    AddError(4112, L"[ProductName]: cannot read [2] ([3]).[1]");
    ReportError(Exception(Module, 241, 4112, L"C:\\a.txt", L"busy"), session_);
    const auto boxes = standin::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Demo: cannot read C:\\a.txt (busy).");

    // The fault hits one call only: the first attempt gives nullopt, and the same request right
    // after it gives "x", so the refusal leaves no state behind.
    standin::FailNthCall("MsiFormatRecordW");
    EXPECT_EQ(TryFormatTemplate(session_, L"[2]", {L"x"}), std::nullopt);
    EXPECT_EQ(TryFormatTemplate(session_, L"[2]", {L"x"}), L"x");
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

}  // namespace
}  // namespace linemender
