// MsiProcessMessage: captured type, fields and the text the installer would log.
#include "standin/InstallerTestSupport.h"

namespace standin::testing {
namespace {

constexpr auto kErrorWithIcon = static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | 0x10);
constexpr auto kWarningWithIcon = static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_WARNING | 0x30);

class InstallerMessagesTest : public HostInstallerTest {
protected:
    int Send(INSTALLMESSAGE type, const std::vector<FieldValue>& fields) {
        OwnedHandle record(MakeRecord(fields));
        return MsiProcessMessage(session_, type, record.Get());
    }

    void AddErrorTable() {
        AddTable(session_, L"Error", {{L"Error", L"i2"}, {L"Message", L"L0"}});
        AddRow(session_, L"Error", {4112, std::wstring(L"Cannot read [2] ([3]).")});
        AddRow(session_, L"Error", {4116, std::monostate{}});
    }
};

TEST_F(InstallerMessagesTest, InfoMessageIsCapturedWithFieldsAndFormattedText) {
    SetProperty(session_, L"PORT", L"8080");
    EXPECT_EQ(Send(INSTALLMESSAGE_INFO, {std::wstring(L"QZ_X: a [\\[]PORT[\\]] [PORT]"), std::monostate{}, 7}), 0);

    const std::vector<CapturedMessage> messages = Messages(session_);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, INSTALLMESSAGE_INFO);
    ASSERT_EQ(messages[0].fields.size(), 3u);
    EXPECT_EQ(messages[0].fields[0], FieldValue(std::wstring(L"QZ_X: a [\\[]PORT[\\]] [PORT]")));
    EXPECT_EQ(messages[0].fields[1], FieldValue(std::monostate{}));
    EXPECT_EQ(messages[0].fields[2], FieldValue(7));
    EXPECT_EQ(messages[0].text, L"QZ_X: a [PORT] 8080");
    EXPECT_EQ(LogLines(session_), std::vector<std::wstring>{L"QZ_X: a [PORT] 8080"});
}

TEST_F(InstallerMessagesTest, ErrorWithoutTemplateTakesItFromTheErrorTable) {
    AddErrorTable();
    EXPECT_EQ(Send(kErrorWithIcon, {std::monostate{}, 4112, std::wstring(L"C:\\a.ini"), std::wstring(L"locked")}),
              IDOK);
    const std::vector<CapturedMessage> messages = Messages(session_);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, kErrorWithIcon) << "icon bits are kept";
    EXPECT_EQ(messages[0].fields[1], FieldValue(4112));
    EXPECT_EQ(messages[0].fields[2], FieldValue(std::wstring(L"C:\\a.ini")));
    EXPECT_EQ(messages[0].text, L"Cannot read C:\\a.ini (locked).");
    EXPECT_TRUE(LogLines(session_).empty()) << "only informational messages are log lines";
}

TEST_F(InstallerMessagesTest, ErrorWithoutAnyTemplateIsLoggedAsRecordDump) {
    struct Case {
        const char* name;
        bool errorTable;
        int number;
    };
    const Case cases[] = {
        {"NoErrorTable", false, 4112},
        {"NumberWithoutRow", true, 4158},
        {"RowWithNullMessage", true, 4116},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPlatform();
        session_ = CreateSession();
        if (c.errorTable) AddErrorTable();
        Send(kErrorWithIcon, {std::monostate{}, c.number, std::wstring(L"C:\\a.ini")});
        ASSERT_EQ(Messages(session_).size(), 1u);
        EXPECT_EQ(Messages(session_)[0].text, L"1: " + std::to_wstring(c.number) + L" 2: C:\\a.ini ");
    }
}

TEST_F(InstallerMessagesTest, WarningUsesItsOwnTemplateAndIsAcknowledged) {
    AddErrorTable();
    EXPECT_EQ(Send(kWarningWithIcon, {std::wstring(L"[1]"), std::wstring(L" COM Error [0x8007000e]: (x)")}), IDOK);
    ASSERT_EQ(Messages(session_).size(), 1u);
    EXPECT_EQ(Messages(session_)[0].type, kWarningWithIcon);
    EXPECT_EQ(Messages(session_)[0].text, L" COM Error [0x8007000e]: (x)") << "a replaced value is not formatted again";
}

TEST_F(InstallerMessagesTest, InvalidSessionOrRecordAnswersMinusOneAndCapturesNothing) {
    OwnedHandle record(MakeRecord({std::wstring(L"line")}));
    EXPECT_EQ(MsiProcessMessage(0, INSTALLMESSAGE_INFO, record.Get()), -1);
    EXPECT_EQ(MsiProcessMessage(session_ + 1000, INSTALLMESSAGE_INFO, record.Get()), -1);
    EXPECT_EQ(MsiProcessMessage(session_, INSTALLMESSAGE_INFO, 0), -1);
    EXPECT_EQ(MsiProcessMessage(session_, INSTALLMESSAGE_INFO, session_), -1);
    EXPECT_TRUE(Messages(session_).empty());
}

TEST_F(InstallerMessagesTest, FaultMakesMessageFailUncapturedAndClearForgetsMessages) {
    Send(INSTALLMESSAGE_INFO, {std::wstring(L"one")});
    FailNthCall("MsiProcessMessage");
    EXPECT_EQ(Send(INSTALLMESSAGE_INFO, {std::wstring(L"two")}), -1);
    Send(INSTALLMESSAGE_INFO, {std::wstring(L"three")});
    EXPECT_EQ(LogLines(session_), (std::vector<std::wstring>{L"one", L"three"}));
    ClearMessages(session_);
    EXPECT_TRUE(Messages(session_).empty());
}

TEST_F(InstallerMessagesTest, ProgressMessagesAnswerNothingUntilTheUserCancelsThenCancelEveryOne) {
    const FieldValue path = std::wstring(L"C:\\a.ini");
    EXPECT_EQ(Send(INSTALLMESSAGE_PROGRESS, {std::monostate{}, 3, 100}), 0) << "nobody takes it without a UI";
    CancelAtProgressMessage(session_, 3);
    EXPECT_EQ(Send(INSTALLMESSAGE_PROGRESS, {std::monostate{}, 1, 0, 0}), 0);
    EXPECT_EQ(Send(INSTALLMESSAGE_INFO, {std::wstring(L"a log line is no progress message")}), 0);
    EXPECT_EQ(Send(INSTALLMESSAGE_ACTIONDATA, {std::monostate{}, path}), 0);
    EXPECT_EQ(Send(INSTALLMESSAGE_PROGRESS, {std::monostate{}, 2, 5, 0}), IDCANCEL) << "the third one";
    EXPECT_EQ(Send(INSTALLMESSAGE_ACTIONDATA, {std::monostate{}, path}), IDCANCEL) << "and every one after it";
    EXPECT_EQ(Send(INSTALLMESSAGE_PROGRESS, {std::monostate{}, 2, 5, 0}), IDCANCEL);
    EXPECT_EQ(Send(kWarningWithIcon, {std::wstring(L"[1]"), std::wstring(L"x")}), IDOK);
    EXPECT_EQ(Messages(session_).size(), 8u) << "cancelled messages are captured too";
}

TEST_F(InstallerMessagesTest, ProgressIsNotLoggedAndActionDataTakesTheRunningActionsTemplate) {
    AddTable(session_, L"ActionText", {{L"Action", L"s72"}, {L"Description", L"L0"}, {L"Template", L"L0"}});
    AddRow(session_, L"ActionText", {std::wstring(L"QZ_Shown"), std::wstring(L"Updating"), std::wstring(L"File: [1]")});
    struct Case {
        const char* name;
        std::wstring action;
        std::wstring logged;
    };
    const Case cases[] = {
        {"with its ActionText row", L"QZ_Shown", L"File: C:\\a.ini"},
        {"without a row", L"QZ_Plain", L"1: C:\\a.ini "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MSIHANDLE deferred = StartDeferredAction(session_, {c.action, L""});
        const std::size_t before = InstallerLog(deferred).size();
        OwnedHandle progress(MakeRecord({std::monostate{}, 2, 5, 0}));
        OwnedHandle data(MakeRecord({std::monostate{}, std::wstring(L"C:\\a.ini")}));
        MsiProcessMessage(deferred, INSTALLMESSAGE_PROGRESS, progress.Get());
        MsiProcessMessage(deferred, INSTALLMESSAGE_ACTIONDATA, data.Get());
        const std::vector<std::wstring> log = InstallerLog(deferred);
        ASSERT_EQ(log.size(), before + 1);
        EXPECT_EQ(log.back(), c.logged);
        EXPECT_TRUE(LogLines(deferred).empty()) << "action data is no informational message";
    }
}

}  // namespace
}  // namespace standin::testing
