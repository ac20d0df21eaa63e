#include "platform/RedirectionGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "standin/control.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

// Each test starts as a freshly loaded library: nothing looked up, no module held.
class RedirectionGuardTest : public testing::HostTest {
protected:
    void SetUp() override {
        ReleaseRedirectionLookup();
        HostTest::SetUp();
    }
    void TearDown() override {
        ReleaseRedirectionLookup();
        HostTest::TearDown();
    }
};

TEST_F(RedirectionGuardTest, EngageSwitchesOffAndReleaseRevertsToSavedState) {
    RedirectionGuard guard;
    ASSERT_FALSE(standin::RedirectionDisabled());
    guard.Engage();
    EXPECT_TRUE(guard.IsEngaged());
    EXPECT_TRUE(standin::RedirectionDisabled());
    guard.Release();
    EXPECT_FALSE(guard.IsEngaged());
    EXPECT_FALSE(standin::RedirectionDisabled());

    const auto calls = standin::RedirectionCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].disable);
    EXPECT_FALSE(calls[1].disable);
    EXPECT_EQ(calls[1].value, calls[0].value);  // the value the disable call stored, not its address
}

TEST_F(RedirectionGuardTest, InnerGuardLeavesOuterStateAsItWas) {
    RedirectionGuard outer;
    outer.Engage();
    {
        RedirectionGuard inner;
        inner.Engage();
        inner.Release();
        EXPECT_TRUE(standin::RedirectionDisabled());
    }
    outer.Release();
    EXPECT_FALSE(standin::RedirectionDisabled());
}

TEST_F(RedirectionGuardTest, LookupRunsOncePerProcess) {
    for (int i = 0; i < 3; ++i) {
        RedirectionGuard guard;
        guard.Engage();
        guard.Release();
    }
    EXPECT_EQ(standin::LoadLibraryCount(), 1);
    EXPECT_EQ(standin::CallCount("GetProcAddress"), 2);
    EXPECT_EQ(standin::LoadedModuleCount(), 1);
    EXPECT_EQ(standin::RedirectionCalls().size(), 6u);
}

TEST_F(RedirectionGuardTest, ReleasingTheLookupFreesTheModule) {
    RedirectionGuard guard;
    guard.Engage();
    guard.Release();
    ASSERT_EQ(standin::LoadedModuleCount(), 1);
    ReleaseRedirectionLookup();
    EXPECT_EQ(standin::LoadedModuleCount(), 0);
}

TEST_F(RedirectionGuardTest, FailedKernel32LoadIsRetriedByTheNextEngage) {
    standin::FailNthCall("LoadLibraryW");
    RedirectionGuard first;
    first.Engage();
    EXPECT_FALSE(first.IsEngaged());
    EXPECT_FALSE(standin::RedirectionDisabled());
    EXPECT_TRUE(standin::RedirectionCalls().empty());

    RedirectionGuard second;
    second.Engage();
    EXPECT_TRUE(second.IsEngaged());
    EXPECT_TRUE(standin::RedirectionDisabled());
    EXPECT_EQ(standin::CallCount("LoadLibraryW"), 2);
    second.Release();
    EXPECT_FALSE(standin::RedirectionDisabled());
}

TEST_F(RedirectionGuardTest, ReleaseWithoutEngageDoesNothingAndLooksNothingUp) {
    {
        RedirectionGuard guard;
        guard.Release();
    }  // the destructor releases too
    EXPECT_EQ(standin::CallCount("LoadLibraryW"), 0);
    EXPECT_EQ(standin::CallCount("GetProcAddress"), 0);
    EXPECT_TRUE(standin::RedirectionCalls().empty());
}

TEST_F(RedirectionGuardTest, WithoutExportedFunctionsTheGuardDoesNothing) {
    standin::SetRedirectionExported(false);
    RedirectionGuard guard;
    guard.Engage();
    EXPECT_FALSE(guard.IsEngaged());
    guard.Release();
    EXPECT_TRUE(standin::RedirectionCalls().empty());
    EXPECT_FALSE(standin::RedirectionDisabled());
}

TEST_F(RedirectionGuardTest, LeavingTheScopeReleases) {
    {
        RedirectionGuard guard;
        guard.Engage();
        ASSERT_TRUE(standin::RedirectionDisabled());
    }
    EXPECT_FALSE(standin::RedirectionDisabled());
}

TEST_F(RedirectionGuardTest, AnExceptionLeavingTheScopeReleases) {
    try {
        RedirectionGuard guard;
        guard.Engage();
        throw std::runtime_error("file failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(standin::RedirectionDisabled());
    ASSERT_EQ(standin::RedirectionCalls().size(), 2u);
    EXPECT_FALSE(standin::RedirectionCalls()[1].disable);
}

}  // namespace
}  // namespace linemender
