#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "actions/Exports.h"
#include "platform/RedirectionGuard.h"
#include "standin/control.h"
#include "support/AllocationFault.h"
#include "support/InstallerFixture.h"
#include "support/LogLines.h"

namespace linemender {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

using Export = UINT(WINAPI*)(MSIHANDLE);

const std::wstring OutOfMemoryText =
    L" COM Error [0x8007000e]: (Not enough memory resources are available to complete this operation.)";

// Each export reads one property first thing; one this long is read into the first buffer of that
// size the export allocates, which is the allocation made to fail.
constexpr std::size_t LargeValueLength = 1u << 20;

class EntryPointTest : public testing::InstallerTest {
protected:
    void SetUp() override {
        ReleaseRedirectionLookup();
        InstallerTest::SetUp();
    }
    void TearDown() override {
        testing::ClearAllocationFault();
        ReleaseRedirectionLookup();
        InstallerTest::TearDown();
    }
};

TEST_F(EntryPointTest, AnAllocationFailureInsideAnyExportIsLoggedReportedAndAnsweredWithItsResult) {
    struct Case {
        const char* name;
        Export entry;
        bool deferred;
        const wchar_t* largeProperty;
        const wchar_t* prefix;  // the data reader logs under the action attached before it
        const wchar_t* start;
        const wchar_t* end;
        int id;
        UINT result;
    };
    const Case cases[] = {
        {"Install", OnLinemenderInstall, false, L"ProductCode", L"QZ_LinemenderInstall: ",
         L"OnLinemenderInstall start.", L"OnLinemenderInstall end.", 1, ERROR_INSTALL_FAILURE},
        {"DataReader", TestLinemendDataReader, false, L"ProductCode", L"QZ_LinemenderInstall: ",
         L"TestLinemendDataReader start.", L"TestLinemendDataReader end.", 2, ERROR_INSTALL_FAILURE},
        {"Config", OnLinemenderConfig, true, L"CustomActionData", L"QZ_LinemenderConfig: ",
         L"OnLinemenderConfig start.", L"OnLinemenderConfig end.", 3, ERROR_INSTALL_FAILURE},
        {"Rollback", OnLinemenderRollback, true, L"CustomActionData", L"QZ_LinemenderRollback: ",
         L"OnLinemenderRollback start.", L"OnLinemenderRollback end.", 4, ERROR_SUCCESS},
        {"Commit", OnLinemenderCommit, true, L"CustomActionData", L"QZ_LinemenderCommit: ",
         L"OnLinemenderCommit start.", L"OnLinemenderCommit end.", 5, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartNewSession();
        standin::SetDeferred(session_, c.deferred);
        standin::SetProperty(session_, c.largeProperty, std::wstring(LargeValueLength, L'x'));
        AttachWithDebugLog();
        const std::size_t boxesBefore = standin::MessageBoxes().size();

        testing::FailNextAllocationOfAtLeast(LargeValueLength * sizeof(wchar_t));
        UINT result = 12345;
        EXPECT_NO_THROW(result = c.entry(session_));
        EXPECT_TRUE(testing::AllocationFaultHappened());

        EXPECT_EQ(result, c.result);
        const std::wstring prefix = c.prefix;
        const auto lines = standin::LogLines(session_);
        EXPECT_THAT(lines, Contains(prefix + c.start));
        EXPECT_THAT(lines, Contains(prefix + L"..\\src\\TxtManager:" + std::to_wstring(c.id) + L" -> ERROR: " +
                                    OutOfMemoryText));
        EXPECT_THAT(lines, Not(Contains(prefix + c.end)));
        // Deferred, the installer gets a warning; immediate, the user a message box.
        const auto boxes = standin::MessageBoxes();
        if (c.deferred) {
            const auto reported = testing::ReportedMessages(session_);
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_EQ(reported[0].type, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_WARNING | MB_ICONWARNING));
            EXPECT_EQ(reported[0].text, OutOfMemoryText);
            EXPECT_EQ(boxes.size(), boxesBefore);
        } else {
            EXPECT_THAT(testing::ReportedMessages(session_), IsEmpty());
            ASSERT_EQ(boxes.size(), boxesBefore + 1);
            EXPECT_EQ(boxes.back().text, OutOfMemoryText);
        }
        EXPECT_THAT(standin::ScheduledActions(session_), IsEmpty());
        EXPECT_EQ(standin::OpenHandleCount(), 0);
        EXPECT_FALSE(standin::RedirectionDisabled());
    }
}

// The deferred actions switch redirection off and back (DeferredActionsTest); these two leave it alone.
TEST_F(EntryPointTest, TheImmediateExportsLeaveRedirectionAlone) {
    Install(L"MainComp");
    EXPECT_EQ(OnLinemenderInstall(session_), ERROR_SUCCESS);
    EXPECT_EQ(TestLinemendDataReader(session_), ERROR_SUCCESS);
    EXPECT_THAT(standin::RedirectionCalls(), IsEmpty());
    EXPECT_EQ(standin::LoadLibraryCount(), 0);
}

}  // namespace
}  // namespace linemender
