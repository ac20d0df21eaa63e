#include <gtest/gtest.h>

#include "actions/Exports.h"
#include "platform/RedirectionGuard.h"
#include "standin/control.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

class DllMainTest : public testing::HostTest {
protected:
    void SetUp() override {
        ReleaseRedirectionLookup();
        HostTest::SetUp();
    }
    void TearDown() override {
        ReleaseRedirectionLookup();
        HostTest::TearDown();
    }

    // An action's guard, which looks the redirection functions up and keeps kernel32 loaded.
    static void RunGuard() {
        RedirectionGuard guard;
        guard.Engage();
    }
};

// Only an unload while the process goes on gives the module back; a thread's notifications and
// the process's end leave it, and the functions stay looked up.
TEST_F(DllMainTest, UnloadGivesBackTheModuleTheRedirectionLookupHolds) {
    struct Case {
        const char* name;
        DWORD reason;
        bool processEnds;
        int modulesAfter;
    };
    const Case cases[] = {
        {"thread attach", DLL_THREAD_ATTACH, false, 1},
        {"thread detach", DLL_THREAD_DETACH, false, 1},
        {"process end", DLL_PROCESS_DETACH, true, 1},
        {"unload", DLL_PROCESS_DETACH, false, 0},
    };
    int reserved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseRedirectionLookup();
        standin::ResetPlatform();
        RunGuard();
        ASSERT_EQ(standin::LoadedModuleCount(), 1);
        EXPECT_EQ(DllMain(nullptr, c.reason, c.processEnds ? &reserved : nullptr), TRUE);
        EXPECT_EQ(standin::LoadedModuleCount(), c.modulesAfter);
        // A lookup kept is not made again; one given back is.
        RunGuard();
        EXPECT_EQ(standin::LoadLibraryCount(), c.modulesAfter == 1 ? 1 : 2);
    }
}

}  // namespace
}  // namespace linemender
