// The progress messages against the installer's documented records: INSTALLMESSAGE_PROGRESS with
// field 1 the kind (1 action info, 2 progress report, 3 progress addition) and field 2 the ticks;
// INSTALLMESSAGE_ACTIONDATA with the fields its ActionText template names; IDCANCEL the user's
// cancel. And the tick arithmetic that makes the bar end where the additions said it would.
#include "session/Progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "standin/control.h"
#include "support/HostFixture.h"
#include "support/LogLines.h"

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
        {"even", 300000, 3},
        {"uneven", 100000, 3},
        {"more parts than ticks", 2, 7},
        {"one part", 12345, 1},
        {"whole range", kMostTicks, 1000},
        {"many files", 100000, 8000},
        {"largest total, odd count", kMostTicks, 7},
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
    // 100000 ticks over 3 files: 33333 with each name, the one left at the end.
    EXPECT_TRUE(progress.StartFiles(100000, 3));
    EXPECT_TRUE(progress.ShowFile(L"C:\\App\\app.ini"));
    EXPECT_TRUE(progress.FinishFiles());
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
        int cancelAt;      // the message answered with IDCANCEL
        std::size_t sent;  // messages sent in all
        int trueAnswers;   // calls answered true before the cancel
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
        const bool answers[] = {progress.StartFiles(5, 2), progress.ShowFile(L"C:\\a.ini"), progress.Advance(5),
                                progress.ShowFile(L"C:\\b.ini"), progress.Advance(5)};
        int trueAnswers = 0;
        for (bool answer : answers) trueAnswers += answer ? 1 : 0;
        EXPECT_EQ(trueAnswers, c.trueAnswers);
        EXPECT_FALSE(answers[c.trueAnswers]) << "the answer to the cancelled message itself";
        EXPECT_TRUE(progress.Cancelled());
        EXPECT_EQ(standin::Messages(session_).size(), c.sent);
    }
}

TEST_F(ProgressTest, EveryFileOfASmallSetIsNamedAndOneInEachHundredthOfALargeOne) {
    struct Case {
        const char* name;
        std::size_t count;
        std::size_t names;        // files named in all
        std::size_t largestStep;  // most files from one name to the next, or to the end
    };
    const Case cases[] = {
        {"one file", 1, 1, 1},
        {"as many as the names", kNamesPerSet, kNamesPerSet, 1},
        {"one more", kNamesPerSet + 1, kNamesPerSet, 2},
        {"half as many again", 150, kNamesPerSet, 2},
        {"eight thousand", 8000, kNamesPerSet, 80},
        {"a prime number", 100003, kNamesPerSet, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(NamesFile(0, c.count)) << "the first file is always named";
        EXPECT_FALSE(NamesFile(c.count, c.count));
        std::size_t names = 0;
        std::size_t last = 0;
        std::size_t largestStep = 0;
        for (std::size_t i = 0; i < c.count; ++i) {
            if (!NamesFile(i, c.count)) continue;
            ++names;
            largestStep = std::max(largestStep, i - last);
            last = i;
        }
        largestStep = std::max(largestStep, c.count - last);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(largestStep, c.largestStep);
    }
}

TEST_F(ProgressTest, EachNameOfALargeRunMovesTheBarByAHundredthAndTheEndByTheRest) {
    // 250 files sharing 100007 ticks: 1000 with each of the 100 names, 7 at the end.
    constexpr std::size_t kCount = 250;
    ProgressReporter progress(session_);
    ASSERT_TRUE(progress.StartFiles(100007, kCount));
    for (std::size_t i = 0; i < kCount; ++i) {
        ASSERT_TRUE(progress.NextFile(i, L"C:\\many\\f" + std::to_wstring(i) + L".ini"));
    }
    ASSERT_TRUE(progress.FinishFiles());

    const testing::BarMovement bar = testing::BarMovementOf(standin::Messages(session_));
    EXPECT_EQ(bar.others, 0u) << "only action info, action data and reports";
    EXPECT_EQ(bar.perName, 1000);
    EXPECT_EQ(bar.moved, 100007) << "the run's ticks, no more and no fewer";
    ASSERT_EQ(bar.named.size(), kNamesPerSet);
    EXPECT_EQ(bar.named[0], L"C:\\many\\f0.ini");
    EXPECT_EQ(bar.named[1], L"C:\\many\\f3.ini") << "f1 and f2 fall in the first hundredth";
    // The action info, the names, the end's report: no message for a file passed unnamed.
    EXPECT_EQ(standin::Messages(session_).size(), 1 + kNamesPerSet + 1);
}

TEST_F(ProgressTest, ACancelAnsweredToANameEndsTheRunForTheFilesPassedUnnamedToo) {
    ProgressReporter progress(session_);
    // Messages: the action info, f0's name, f3's name.
    standin::CancelAtProgressMessage(session_, 3);
    ASSERT_TRUE(progress.StartFiles(100000, 250));
    EXPECT_TRUE(progress.NextFile(0, L"C:\\f0.ini"));
    EXPECT_TRUE(progress.NextFile(1, L"C:\\f1.ini"));
    EXPECT_TRUE(progress.NextFile(2, L"C:\\f2.ini"));
    EXPECT_FALSE(progress.NextFile(3, L"C:\\f3.ini"));
    EXPECT_FALSE(progress.NextFile(4, L"C:\\f4.ini")) << "unnamed, but the run has ended";
    EXPECT_FALSE(progress.FinishFiles());
    EXPECT_TRUE(progress.Cancelled());
    EXPECT_EQ(standin::Messages(session_).size(), 3u);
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
