#include "platform/RedirectionGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/host/control.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

// Each test starts as a freshly loaded library: nothing looked up, no module held.
class RedirectionGuardTest : public testing::HostTest {
protected:
    void SetUp() override {
        ForgetRedirectionLookup();
        HostTest::SetUp();
    }
    void TearDown() override {
        ForgetRedirectionLookup();
        HostTest::TearDown();
    }
};

TEST_F(RedirectionGuardTest, EngageSwitchesOffAndReleaseRevertsToSavedState) {
    RedirectionGuard guard;
    ASSERT_FALSE(host::RedirectionDisabled());
    guard.Engage();
    EXPECT_TRUE(guard.IsEngaged());
    EXPECT_TRUE(host::RedirectionDisabled());
    guard.Release();
    EXPECT_FALSE(guard.IsEngaged());
    EXPECT_FALSE(host::RedirectionDisabled());

    const auto calls = host::RedirectionCalls();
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
        EXPECT_TRUE(host::RedirectionDisabled());
    }
    outer.Release();
    EXPECT_FALSE(host::RedirectionDisabled());
}

TEST_F(RedirectionGuardTest, LookupRunsOncePerProcess) {
    for (int i = 0; i < 3; ++i) {
        RedirectionGuard guard;
        guard.Engage();
        guard.Release();
    }
    EXPECT_EQ(host::LoadLibraryCount(), 1);
    EXPECT_EQ(host::CallCount("GetProcAddress"), 2);
    EXPECT_EQ(host::LoadedModuleCount(), 1);
    EXPECT_EQ(host::RedirectionCalls().size(), 6u);
}

TEST_F(RedirectionGuardTest, ForgettingTheLookupFreesTheModule) {
    RedirectionGuard guard;
    guard.Engage();
    guard.Release();
    ASSERT_EQ(host::LoadedModuleCount(), 1);
    ForgetRedirectionLookup();
    EXPECT_EQ(host::LoadedModuleCount(), 0);
}

TEST_F(RedirectionGuardTest, FailedKernel32LoadIsRetriedByTheNextEngage) {
    host::FailNthCall("LoadLibraryW");
    RedirectionGuard first;
    first.Engage();
    EXPECT_FALSE(first.IsEngaged());
    EXPECT_FALSE(host::RedirectionDisabled());
    EXPECT_TRUE(host::RedirectionCalls().empty());

    RedirectionGuard second;
    second.Engage();
    EXPECT_TRUE(second.IsEngaged());
    EXPECT_TRUE(host::RedirectionDisabled());
    EXPECT_EQ(host::CallCount("LoadLibraryW"), 2);
    second.Release();
    EXPECT_FALSE(host::RedirectionDisabled());
}

TEST_F(RedirectionGuardTest, ReleaseWithoutEngageDoesNothingAndLooksNothingUp) {
    {
        RedirectionGuard guard;
        guard.Release();
    }  // the destructor releases too
    EXPECT_EQ(host::CallCount("LoadLibraryW"), 0);
    EXPECT_EQ(host::CallCount("GetProcAddress"), 0);
    EXPECT_TRUE(host::RedirectionCalls().empty());
}

TEST_F(RedirectionGuardTest, WithoutExportedFunctionsTheGuardDoesNothing) {
    host::SetRedirectionExported(false);
    RedirectionGuard guard;
    guard.Engage();
    EXPECT_FALSE(guard.IsEngaged());
    guard.Release();
    EXPECT_TRUE(host::RedirectionCalls().empty());
    EXPECT_FALSE(host::RedirectionDisabled());
}

TEST_F(RedirectionGuardTest, LeavingTheScopeReleases) {
    {
        RedirectionGuard guard;
        guard.Engage();
        ASSERT_TRUE(host::RedirectionDisabled());
    }
    EXPECT_FALSE(host::RedirectionDisabled());
}

TEST_F(RedirectionGuardTest, AnExceptionLeavingTheScopeReleases) {
    try {
        RedirectionGuard guard;
        guard.Engage();
        throw std::runtime_error("file failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(host::RedirectionDisabled());
    ASSERT_EQ(host::RedirectionCalls().size(), 2u);
    EXPECT_FALSE(host::RedirectionCalls()[1].disable);
}

}  // namespace
}  // namespace linemender
