// The progress messages against the installer's documented records: INSTALLMESSAGE_PROGRESS with
// field 1 the kind (1 action info, 2 progress report, 3 progress addition) and field 2 the ticks;
// INSTALLMESSAGE_ACTIONDATA with the fields its ActionText template names; IDCANCEL the user's
// cancel. And the tick arithmetic that makes the bar end where the additions said it would.
#include "session/Progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "standin/control.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

using Fields = std::vector<standin::FieldValue>;
constexpr std::int32_t kMostTicks = std::numeric_limits<std::int32_t>::max();

class ProgressTest : public testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        session_ = standin::CreateSession();
        standin::SetDeferred(session_, true);
    }

    MSIHANDLE session_ = 0;
};

TEST_F(ProgressTest, SharesOfATotalAddUpToItExactlyAndDifferByAtMostOneTick) {
    struct Case {
        const char* name;
        std::int32_t total;
        std::size_t count;
    };
    const Case cases[] = {
        {"even", 300000, 3},        {"uneven", 100000, 3},        {"more parts than ticks", 2, 7},
        {"one part", 12345, 1},     {"whole range", kMostTicks, 1000},
        {"many files", 100000, 8000}, {"largest total, odd count", kMostTicks, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t sum = 0;
        std::int32_t least = kMostTicks;
        std::int32_t most = 0;
        for (std::size_t i = 0; i < c.count; ++i) {
            const std::int32_t share = ShareOfTicks(c.total, i, c.count);
            sum += share;
            least = std::min(least, share);
            most = std::max(most, share);
        }
        EXPECT_EQ(sum, c.total);
        EXPECT_LE(most - least, 1);
    }
}

TEST_F(ProgressTest, NoShareOutsideThePartsOrOfNothing) {
    EXPECT_EQ(ShareOfTicks(100, 3, 3), 0);
    EXPECT_EQ(ShareOfTicks(100, 0, 0), 0);
    EXPECT_EQ(ShareOfTicks(0, 0, 4), 0);
    EXPECT_EQ(ShareOfTicks(-5, 0, 1), 0);
    EXPECT_EQ(ShareOfTicks(100000, 0, 3), 33333);
    EXPECT_EQ(ShareOfTicks(100000, 2, 3), 33334);
}

TEST_F(ProgressTest, ConfigurationTicksAreAFixedSharePerSetUpToTheLargestField) {
    EXPECT_EQ(ConfigurationTicks(0), 0);
    EXPECT_EQ(ConfigurationTicks(1), kTicksPerUpdateSet);
    EXPECT_EQ(ConfigurationTicks(4), 4 * kTicksPerUpdateSet);
    EXPECT_EQ(ConfigurationTicks(21474), 21474 * kTicksPerUpdateSet);
    EXPECT_EQ(ConfigurationTicks(21475), kMostTicks);
    EXPECT_EQ(ConfigurationTicks(std::numeric_limits<std::size_t>::max()), kMostTicks);
}

TEST_F(ProgressTest, AdditionIsAProgressRecordOfKindThreeWithTheTicks) {
    EXPECT_TRUE(AddProgressTicks(session_, 300000));
    const std::vector<standin::CapturedMessage> messages = standin::Messages(session_);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, INSTALLMESSAGE_PROGRESS);
    EXPECT_EQ(messages[0].fields, (Fields{std::monostate{}, 3, 300000}));
    EXPECT_THAT(standin::InstallerLog(session_), ::testing::IsEmpty()) << "the bar is shown, not logged";
}

TEST_F(ProgressTest, NoAdditionForNoTicks) {
    EXPECT_TRUE(AddProgressTicks(session_, 0));
    EXPECT_THAT(standin::Messages(session_), ::testing::IsEmpty());
}

TEST_F(ProgressTest, AdditionAnsweredWithCancelSaysSo) {
    standin::CancelAtProgressMessage(session_, 1);
    EXPECT_FALSE(AddProgressTicks(session_, 100000));
}

TEST_F(ProgressTest, ReporterSendsActionInfoThenActionDataAndReportsAsDocumented) {
    ProgressReporter progress(session_);
    EXPECT_TRUE(progress.StartFiles(33333));
    EXPECT_TRUE(progress.ShowFile(L"C:\\App\\app.ini"));
    EXPECT_TRUE(progress.Advance(1));
    EXPECT_FALSE(progress.Cancelled());

    const std::vector<standin::CapturedMessage> messages = standin::Messages(session_);
    ASSERT_EQ(messages.size(), 3u);
    // Action info: each action data message moves the bar by field 2 (field 3 is 1).
    EXPECT_EQ(messages[0].type, INSTALLMESSAGE_PROGRESS);
    EXPECT_EQ(messages[0].fields, (Fields{std::monostate{}, 1, 33333, 1}));
    // Action data: no template of its own, so the action's ActionText template shows field 1.
    EXPECT_EQ(messages[1].type, INSTALLMESSAGE_ACTIONDATA);
    EXPECT_EQ(messages[1].fields, (Fields{std::monostate{}, std::wstring(L"C:\\App\\app.ini")}));
    EXPECT_EQ(messages[2].type, INSTALLMESSAGE_PROGRESS);
    EXPECT_EQ(messages[2].fields, (Fields{std::monostate{}, 2, 1, 0}));
}

TEST_F(ProgressTest, NoReportForNoTicks) {
    ProgressReporter progress(session_);
    EXPECT_TRUE(progress.Advance(0));
    EXPECT_THAT(standin::Messages(session_), ::testing::IsEmpty());
}

TEST_F(ProgressTest, AfterTheCancelEveryCallAnswersFalseAndSendsNothing) {
    struct Case {
        const char* name;
        int cancelAt;           // the message answered with IDCANCEL
        std::size_t sent;       // messages sent in all
        int trueAnswers;        // calls answered true before the cancel
    };
    const Case cases[] = {
        {"at the action info", 1, 1, 0},
        {"at the action data", 2, 2, 1},
        {"at the report", 3, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ClearMessages(session_);
        standin::CancelAtProgressMessage(session_, c.cancelAt);
        ProgressReporter progress(session_);
        const bool answers[] = {progress.StartFiles(5), progress.ShowFile(L"C:\\a.ini"), progress.Advance(5),
                                progress.ShowFile(L"C:\\b.ini"), progress.Advance(5)};
        int trueAnswers = 0;
        for (bool answer : answers) trueAnswers += answer ? 1 : 0;
        EXPECT_EQ(trueAnswers, c.trueAnswers);
        EXPECT_FALSE(answers[c.trueAnswers]) << "the answer to the cancelled message itself";
        EXPECT_TRUE(progress.Cancelled());
        EXPECT_EQ(standin::Messages(session_).size(), c.sent);
    }
}

TEST_F(ProgressTest, AMessageTheInstallerRefusesIsNoCancel) {
    ProgressReporter progress(session_);
    standin::FailNthCall("MsiProcessMessage");
    EXPECT_TRUE(progress.ShowFile(L"C:\\a.ini"));
    EXPECT_TRUE(progress.Advance(1));
    EXPECT_FALSE(progress.Cancelled());
    EXPECT_EQ(standin::Messages(session_).size(), 1u);
}

}  // namespace
}  // namespace linemender
