#include "session/SessionLogger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "actions/Exports.h"
#include "standin/control.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SessionLoggerTest : public testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        session_ = standin::CreateSession();
    }

    SessionLogger& logger() { return SessionLogger::Instance(); }

    MSIHANDLE session_ = 0;
};

TEST_F(SessionLoggerTest, LineIsPrefixThenMessageWithOnlyTheMessageEscaped) {
    struct Case {
        const char* name;
        std::wstring actionName;
        std::wstring message;
        std::wstring field0;  // what the record carries
        std::wstring logged;  // what the installer writes
    };
    const Case cases[] = {
        {"plain message", L"QZ_LinemenderConfig", L"OnLinemenderConfig start.",
         L"QZ_LinemenderConfig: OnLinemenderConfig start.", L"QZ_LinemenderConfig: OnLinemenderConfig start."},
        {"brackets escaped, braces and backslashes not", L"QZ_LinemenderConfig", L"SELECT Query: [a]{b}\\c.",
         L"QZ_LinemenderConfig: SELECT Query: [\\[]a[\\]]{b}\\c.", L"QZ_LinemenderConfig: SELECT Query: [a]{b}\\c."},
        {"lone closing and opening brackets", L"QZ_LinemenderConfig", L"] and [",
         L"QZ_LinemenderConfig: [\\]] and [\\[]", L"QZ_LinemenderConfig: ] and ["},
        {"empty message keeps the blank", L"QZ_LinemenderConfig", L"", L"QZ_LinemenderConfig: ",
         L"QZ_LinemenderConfig: "},
        {"empty action name gives no prefix", L"", L"x [y]", L"x [\\[]y[\\]]", L"x [y]"},
        {"prefix is not escaped", L"A[1]", L"m", L"A[1]: m", L"A: m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ClearMessages(session_);
        logger().Attach(session_, c.actionName);
        logger().Write(c.message);
        const auto messages = standin::Messages(session_);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].type, INSTALLMESSAGE_INFO);
        ASSERT_EQ(messages[0].fields.size(), 3u);  // field 0 and the two empty fields
        EXPECT_EQ(std::get<std::wstring>(messages[0].fields[0]), c.field0);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(messages[0].fields[1]));
        EXPECT_TRUE(std::holds_alternative<std::monostate>(messages[0].fields[2]));
        EXPECT_EQ(messages[0].text, c.logged);
    }
}

TEST_F(SessionLoggerTest, EscapeBracketsTouchesNothingElse) {
    EXPECT_EQ(SessionLogger::EscapeBrackets(L"[[]]"), L"[\\[][\\[][\\]][\\]]");
    EXPECT_EQ(SessionLogger::EscapeBrackets(L"{}\\~<>"), L"{}\\~<>");
    EXPECT_EQ(SessionLogger::EscapeBrackets(L""), L"");
}

TEST_F(SessionLoggerTest, IsOnNeedsBothTheAtomAtAttachAndASession) {
    struct Case {
        const char* name;
        bool atom;
        MSIHANDLE session;  // 0 or the fixture's session
        bool on;
    };
    const MSIHANDLE s = session_;
    const Case cases[] = {
        {"atom and session", true, s, true},
        {"atom but no session", true, 0, false},
        {"session but no atom", false, s, false},
        {"neither", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::DeleteGlobalAtom(L"QZ_DebugLog");
        if (c.atom) standin::AddGlobalAtom(L"QZ_DebugLog");
        logger().Attach(c.session, L"QZ_LinemenderInstall");
        EXPECT_EQ(logger().IsOn(), c.on);
    }
}

TEST_F(SessionLoggerTest, FreshLoggerAfterLoadNotificationIsOff) {
    standin::AddGlobalAtom(L"QZ_DebugLog");
    EXPECT_FALSE(logger().IsOn());
    EXPECT_EQ(logger().Session(), 0u);
    EXPECT_EQ(logger().ActionName(), L"");
}

TEST_F(SessionLoggerTest, EveryLoadNotificationClearsTheSessionAndAnswersTrue) {
    standin::AddGlobalAtom(L"QZ_DebugLog");
    for (DWORD reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH}) {
        SCOPED_TRACE(reason);
        logger().Attach(session_, L"QZ_LinemenderConfig");
        ASSERT_TRUE(logger().IsOn());
        EXPECT_EQ(DllMain(nullptr, reason, nullptr), TRUE);
        EXPECT_FALSE(logger().IsOn());
        EXPECT_EQ(logger().Session(), 0u);
        EXPECT_EQ(logger().ActionName(), L"");
    }
    DebugLog(L"after a thread started");
    EXPECT_THAT(standin::Messages(session_), IsEmpty());
}

TEST_F(SessionLoggerTest, AtomCreatedAfterAttachCountsOnlyFromTheNextAttach) {
    logger().Attach(session_, L"QZ_LinemenderConfig");
    standin::AddGlobalAtom(L"QZ_DebugLog");
    EXPECT_FALSE(logger().IsOn());
    DebugLog(L"lost");

    logger().Attach(session_, L"QZ_LinemenderRollback");
    DebugLog(L"kept");
    EXPECT_THAT(standin::LogLines(session_), ElementsAre(L"QZ_LinemenderRollback: kept"));
}

TEST_F(SessionLoggerTest, AtomDeletedAfterAttachStillLogsUntilTheNextAttach) {
    standin::AddGlobalAtom(L"QZ_DebugLog");
    logger().Attach(session_, L"QZ_LinemenderConfig");
    standin::DeleteGlobalAtom(L"QZ_DebugLog");
    DebugLog(L"still on");
    logger().Attach(session_, L"QZ_LinemenderCommit");
    DebugLog(L"now off");
    EXPECT_THAT(standin::LogLines(session_), ElementsAre(L"QZ_LinemenderConfig: still on"));
}

TEST_F(SessionLoggerTest, BracketedPropertyNameReachesTheLogUnreplaced) {
    standin::SetProperty(session_, L"PORT", L"8080");
    standin::AddGlobalAtom(L"QZ_DebugLog");
    logger().Attach(session_, L"QZ_LinemenderConfig");
    DebugLog(L"port=[PORT]");
    EXPECT_THAT(standin::LogLines(session_), ElementsAre(L"QZ_LinemenderConfig: port=[PORT]"));
}

TEST_F(SessionLoggerTest, PiecesAreWideNarrowAndUnsignedNumbers) {
    standin::AddGlobalAtom(L"QZ_DebugLog");
    logger().Attach(session_, L"QZ_LinemenderConfig");
    DebugLog(L"wide ", std::wstring(L"text "), "narrow\xE9 ", std::string("std "), 241, L" ", -1, L" ", 0u);
    EXPECT_THAT(standin::LogLines(session_),
                ElementsAre(L"QZ_LinemenderConfig: wide text narrow\u00E9 std 241 4294967295 0"));
}

TEST_F(SessionLoggerTest, NothingIsComposedOrWrittenWhenOff) {
    logger().Attach(session_, L"QZ_LinemenderConfig");  // no atom
    const int conversions = standin::CallCount("MultiByteToWideChar");
    DebugLog("narrow text would need converting ", 1);
    EXPECT_EQ(standin::CallCount("MultiByteToWideChar"), conversions);
    EXPECT_EQ(standin::CallCount("MsiCreateRecord"), 0);
    EXPECT_THAT(standin::Messages(session_), IsEmpty());
}

TEST_F(SessionLoggerTest, RefusedRecordLosesTheLineAndLeaksNothing) {
    standin::AddGlobalAtom(L"QZ_DebugLog");
    logger().Attach(session_, L"QZ_LinemenderConfig");
    standin::FailNthCall("MsiCreateRecord");
    DebugLog(L"lost");
    standin::FailNthCall("MsiProcessMessage");
    DebugLog(L"refused");
    DebugLog(L"kept");
    EXPECT_THAT(standin::LogLines(session_), ElementsAre(L"QZ_LinemenderConfig: kept"));
    EXPECT_EQ(standin::OpenHandleCount(), 0);

    standin::FailNthCall("MsiRecordSetStringW");
    const int sent = standin::CallCount("MsiProcessMessage");
    DebugLog(L"line not set");
    EXPECT_EQ(standin::CallCount("MsiProcessMessage"), sent + 1);
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

}  // namespace
}  // namespace linemender
