#include "session/Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/SessionLogger.h"
#include "standin/control.h"
#include "support/AllocationFault.h"
#include "support/InstallerFixture.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The driver's module, as the driver names it; the error carries whatever module it is given.
constexpr wchar_t Module[] = L"..\\src\\TxtManager";

constexpr HRESULT InvalidArgument = static_cast<HRESULT>(0x80070057u);

class ExceptionTest : public testing::InstallerTest {
protected:
    void TearDown() override {
        testing::ClearAllocationFault();
        InstallerTest::TearDown();
    }
};

TEST_F(ExceptionTest, NumberedErrorKeepsModuleLineNumberAndArgumentsInOrder) {
    const Exception error(Module, 241, 4112, L"C:\\a.txt", std::wstring(L"second"));
    EXPECT_EQ(error.Module, L"..\\src\\TxtManager");
    EXPECT_EQ(error.Line, 241u);
    EXPECT_EQ(error.Number, 4112);
    EXPECT_THAT(error.Message, IsEmpty());
    EXPECT_THAT(error.Arguments, ElementsAre(L"C:\\a.txt", L"second"));
}

TEST_F(ExceptionTest, ArgumentListEndsAtNullOrFirstEmptyArgument) {
    struct Case {
        const char* name;
        Exception error;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {"NullEndsTheList", Exception(L"m", 1, 5, L"a", nullptr, L"b"), {L"a"}},
        {"EmptyFirstArgumentDropsAll", Exception(L"m", 1, 5, L"", L"b", L"c"), {}},
        {"EmptyMiddleArgumentDropsTheRest", Exception(L"m", 1, 5, L"a", std::wstring(), L"c"), {L"a"}},
        {"NoArguments", Exception(L"m", 1, 5), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.Arguments, c.expected);
    }
}

TEST_F(ExceptionTest, MessageErrorCarriesTheModuleItIsGivenAndNoNumber) {
    const Exception error(L"..\\src\\Elsewhere", 150, std::wstring(L"disk on fire"));
    EXPECT_EQ(error.Module, L"..\\src\\Elsewhere");
    EXPECT_EQ(error.Line, 150u);
    EXPECT_EQ(error.Number, 0);
    EXPECT_EQ(error.Message, L"disk on fire");
    EXPECT_THAT(error.Arguments, IsEmpty());
}

TEST_F(ExceptionTest, FailureCodeAndComErrorComposeTheirMessages) {
    standin::SetSystemMessage(0x8007000Eu, L"Not enough memory resources are available.\r\n");
    const Exception fromCode(Module, 294, FailureCode{E_OUTOFMEMORY});
    EXPECT_EQ(fromCode.Module, L"..\\src\\TxtManager");
    EXPECT_EQ(fromCode.Number, 0);
    EXPECT_EQ(fromCode.Message, L" COM Error [0x8007000e]: (Not enough memory resources are available.)");

    const Exception described(Module, 221, ComError{E_FAIL, L"The widget broke"});
    EXPECT_EQ(described.Line, 221u);
    EXPECT_EQ(described.Message, L" COM Error [0x80004005]: {The widget broke}");
}

TEST_F(ExceptionTest, ComErrorTextOfCodeUsesSystemMessageOrFallback) {
    struct Case {
        const char* name;
        std::uint32_t code;
        const wchar_t* systemText;  // null: the platform has no message for the code
        std::wstring expected;
    };
    const Case cases[] = {
        {"SystemTextLosesItsLineEnd", 0x80070057u, L"The parameter is incorrect.\r\n",
         L" COM Error [0x80070057]: (The parameter is incorrect.)"},
        {"BareLineFeedRemoved", 0x80070057u, L"Bad.\n", L" COM Error [0x80070057]: (Bad.)"},
        {"TextWithoutLineEndKept", 0x80070057u, L"Bad.", L" COM Error [0x80070057]: (Bad.)"},
        {"SingleLineFeedIsKept", 0x80070057u, L"\n", L" COM Error [0x80070057]: (\n)"},
        {"MessageOfOnlyALineEndIsEmptyNotAFallback", 0x80070057u, L"\r\n", L" COM Error [0x80070057]: ()"},
        {"FirstDispatchCode", 0x80040201u, nullptr, L" COM Error [0x80040201]: (IDispatch error #1)"},
        {"DispatchCode", 0x80040205u, nullptr, L" COM Error [0x80040205]: (IDispatch error #5)"},
        {"LastDispatchCode", 0x8004FFFFu, nullptr, L" COM Error [0x8004ffff]: (IDispatch error #65023)"},
        {"JustBelowDispatchRange", 0x80040200u, nullptr, L" COM Error [0x80040200]: (Unknown error 0x80040200)"},
        {"UnknownCodeUppercaseWithoutLeadingZeros", 0x00ABCDEFu, nullptr,
         L" COM Error [0x00abcdef]: (Unknown error 0xABCDEF)"},
        {"UnknownZero", 0u, nullptr, L" COM Error [0x00000000]: (Unknown error 0x0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::RemoveSystemMessage(c.code);
        if (c.systemText != nullptr) standin::SetSystemMessage(c.code, c.systemText);
        EXPECT_EQ(ComErrorText(static_cast<HRESULT>(c.code)), c.expected);
    }
}

TEST_F(ExceptionTest, FailedSystemLookupFallsBackToUnknownError) {
    standin::SetSystemMessage(0x80070057u, L"The parameter is incorrect.");
    standin::FailNthCall("FormatMessageW");
    EXPECT_EQ(ComErrorText(InvalidArgument), L" COM Error [0x80070057]: (Unknown error 0x80070057)");
}

TEST_F(ExceptionTest, ComErrorTextPrefersANonEmptyDescription) {
    standin::SetSystemMessage(0x80070057u, L"The parameter is incorrect.\r\n");
    struct Case {
        const char* name;
        ComError error;
        std::wstring expected;
    };
    const Case cases[] = {
        {"Description", ComError{InvalidArgument, L"Bad path"}, L" COM Error [0x80070057]: {Bad path}"},
        {"EmptyDescription", ComError{InvalidArgument, L""}, L" COM Error [0x80070057]: (The parameter is incorrect.)"},
        {"NoErrorObject", ComError{InvalidArgument, std::nullopt},
         L" COM Error [0x80070057]: (The parameter is incorrect.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComErrorText(c.error), c.expected);
    }
}

TEST_F(ExceptionTest, FailureWhileComposingTheMessageGivesTheFixedText) {
    constexpr wchar_t Fixed[] = L"An exception was thrown while composing the exception message.";
    const std::wstring huge(1u << 20, L'x');
    standin::SetSystemMessage(0x80070057u, huge);

    testing::FailNextAllocationOfAtLeast(2u << 20);
    EXPECT_EQ(Exception(Module, 294, FailureCode{InvalidArgument}).Message, Fixed);
    EXPECT_TRUE(testing::AllocationFaultHappened());

    const ComError described{InvalidArgument, huge};
    testing::FailNextAllocationOfAtLeast(2u << 20);
    EXPECT_EQ(Exception(Module, 294, described).Message, Fixed);
    EXPECT_TRUE(testing::AllocationFaultHappened());
}

TEST_F(ExceptionTest, LogWritesTheErrorLineWithSignedNumberAndUnsignedLine) {
    AttachWithDebugLog(L"QZ_LinemenderConfig");
    Exception(Module, 241, 4112, L"C:\\a.txt").Log();
    Exception(Module, 7, -5).Log();
    Exception(Module, 0xFFFFFFFFu, 1).Log();
    Exception(Module, 150, std::wstring(L"broken")).Log();
    EXPECT_THAT(standin::LogLines(session_),
                ElementsAre(L"QZ_LinemenderConfig: ..\\src\\TxtManager:241 -> ERROR: 4112",
                            L"QZ_LinemenderConfig: ..\\src\\TxtManager:7 -> ERROR: -5",
                            L"QZ_LinemenderConfig: ..\\src\\TxtManager:4294967295 -> ERROR: 1",
                            L"QZ_LinemenderConfig: ..\\src\\TxtManager:150 -> ERROR: broken"));
}

TEST_F(ExceptionTest, LogWritesNothingWithoutTheAtomOrWithoutSession) {
    SessionLogger::Instance().Attach(session_, L"QZ_LinemenderConfig");
    Exception(Module, 241, 4112, L"C:\\a.txt").Log();
    EnableDebugLog();
    SessionLogger::Instance().Attach(0, L"QZ_LinemenderConfig");
    Exception(Module, 241, 4112, L"C:\\a.txt").Log();
    EXPECT_THAT(standin::LogLines(session_), IsEmpty());
    EXPECT_THAT(standin::Messages(session_), IsEmpty());
}

}  // namespace
}  // namespace linemender
