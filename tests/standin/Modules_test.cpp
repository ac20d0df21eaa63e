#include <gtest/gtest.h>

#include <thread>

#include "standin/StandInTestSupport.h"

namespace standin::testing {
namespace {

using Disable = BOOL (*)(PVOID*);
using Revert = BOOL (*)(PVOID);

template <typename Function>
Function As(FARPROC proc) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

class ModulesTest : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        module_ = LoadLibraryW(L"kernel32.dll");
        ASSERT_NE(module_, nullptr);
        disable_ = As<Disable>(GetProcAddress(module_, "Wow64DisableWow64FsRedirection"));
        revert_ = As<Revert>(GetProcAddress(module_, "Wow64RevertWow64FsRedirection"));
        ASSERT_NE(disable_, nullptr);
        ASSERT_NE(revert_, nullptr);
    }
    void TearDown() override {
        FreeLibrary(module_);
        StandInTest::TearDown();
    }

    HMODULE module_ = nullptr;
    Disable disable_ = nullptr;
    Revert revert_ = nullptr;
};

TEST_F(ModulesTest, Kernel32LoadsInAnyCaseAndIsCounted) {
    const HMODULE again = LoadLibraryW(L"KERNEL32.DLL");
    EXPECT_EQ(again, module_);
    EXPECT_EQ(standin::LoadLibraryCount(), 2);
    EXPECT_EQ(standin::LoadedModuleCount(), 2);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_EQ(standin::LoadedModuleCount(), 1);
}

TEST_F(ModulesTest, OtherModulesAreNotFound) {
    EXPECT_EQ(LoadLibraryW(L"user32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(standin::LoadedModuleCount(), 1);
    EXPECT_EQ(GetProcAddress(module_, "CreateFileW"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

TEST_F(ModulesTest, FreeingMoreThanLoadedFails) {
    EXPECT_TRUE(FreeLibrary(module_));
    EXPECT_FALSE(FreeLibrary(module_));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(standin::LoadedModuleCount(), 0);
    module_ = LoadLibraryW(L"kernel32");
}

TEST_F(ModulesTest, DisableStoresPreviousStateAndRevertRestoresIt) {
    PVOID outer = nullptr;
    PVOID inner = nullptr;
    ASSERT_TRUE(disable_(&outer));
    EXPECT_TRUE(standin::RedirectionDisabled());
    ASSERT_TRUE(disable_(&inner));
    EXPECT_NE(outer, inner);  // enabled before the first, disabled before the second
    EXPECT_TRUE(revert_(inner));
    EXPECT_TRUE(standin::RedirectionDisabled());
    EXPECT_TRUE(revert_(outer));
    EXPECT_FALSE(standin::RedirectionDisabled());

    const auto calls = standin::RedirectionCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(calls[0].disable);
    EXPECT_EQ(calls[0].value, reinterpret_cast<std::uintptr_t>(outer));
    EXPECT_FALSE(calls[2].disable);
    EXPECT_EQ(calls[2].value, reinterpret_cast<std::uintptr_t>(inner));
    EXPECT_EQ(calls[3].value, reinterpret_cast<std::uintptr_t>(outer));
}

TEST_F(ModulesTest, RevertWithAValueNoDisableStoredIsRefused) {
    PVOID saved = nullptr;
    ASSERT_TRUE(disable_(&saved));
    EXPECT_FALSE(revert_(nullptr));
    EXPECT_FALSE(revert_(&saved));  // the address of the value, not the value
    EXPECT_TRUE(standin::RedirectionDisabled());
    EXPECT_EQ(standin::RedirectionCalls().size(), 3u);
}

TEST_F(ModulesTest, RedirectionIsPerThread) {
    PVOID saved = nullptr;
    ASSERT_TRUE(disable_(&saved));
    bool otherThreadDisabled = true;
    std::thread([&] { otherThreadDisabled = standin::RedirectionDisabled(); }).join();
    EXPECT_FALSE(otherThreadDisabled);
    EXPECT_TRUE(standin::RedirectionDisabled());
    revert_(saved);
}

TEST_F(ModulesTest, UnexportedFunctionsAreNotFound) {
    standin::SetRedirectionExported(false);
    EXPECT_EQ(GetProcAddress(module_, "Wow64DisableWow64FsRedirection"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(module_, "Wow64RevertWow64FsRedirection"), nullptr);
}

TEST_F(ModulesTest, InjectedLoadFailureNamesTheModule) {
    standin::FailCallsOn("LoadLibraryW", L"kernel32.dll");
    EXPECT_EQ(LoadLibraryW(L"kernel32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(standin::LoadedModuleCount(), 1);
}

TEST_F(ModulesTest, ResetRestoresRedirectionAndExports) {
    PVOID saved = nullptr;
    disable_(&saved);
    standin::SetRedirectionExported(false);
    standin::ResetPlatform();
    EXPECT_FALSE(standin::RedirectionDisabled());
    EXPECT_TRUE(standin::RedirectionCalls().empty());
    EXPECT_EQ(standin::LoadedModuleCount(), 0);
    EXPECT_NE(GetProcAddress(module_, "Wow64DisableWow64FsRedirection"), nullptr);
    module_ = LoadLibraryW(L"kernel32.dll");
}

}  // namespace
}  // namespace standin::testing
