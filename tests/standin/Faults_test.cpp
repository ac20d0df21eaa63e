#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "standin/FilesTestSupport.h"
#include "standin/control.h"

namespace standin::testing {
namespace {

using FaultsTest = FilesTest;

// A fault on a path names the file however the call spells it: with or without the long-path prefix.
TEST_F(FaultsTest, FaultOnAPathMatchesItsLongFormAndOnlyThatFile) {
    WriteBytes(L"C:\\App\\a.ini", "a");
    WriteBytes(L"C:\\App\\b.ini", "b");
    standin::FailCallsOn("GetFileAttributesW", L"C:\\App\\a.ini", ERROR_ACCESS_DENIED);
    struct Case {
        const char* name;
        const wchar_t* path;
        bool fails;
    };
    const Case cases[] = {
        {"as named", L"C:\\App\\a.ini", true},
        {"long form", L"\\\\?\\C:\\App\\a.ini", true},
        {"another file", L"C:\\App\\b.ini", false},
        {"another file in long form", L"\\\\?\\C:\\App\\b.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetFileAttributesW(c.path) == INVALID_FILE_ATTRIBUTES, c.fails);
    }
}

// The hook runs between the nth call and the next: the library sees the change on its next call.
TEST_F(FaultsTest, HookRunsAfterTheNthCallBeforeTheNextOne) {
    WriteBytes(L"C:\\App\\a.ini", "a");
    std::string seen;
    standin::AfterNthCall("GetFileAttributesW", 2, [&] {
        seen = "hooked";
        WriteBytes(L"C:\\App\\b.ini", "b");
        // Calls of the hook's own are not counted and run no hook.
        GetFileAttributesW(L"C:\\App\\a.ini");
    });
    EXPECT_NE(GetFileAttributesW(L"C:\\App\\a.ini"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(L"C:\\App\\b.ini"), INVALID_FILE_ATTRIBUTES);  // the second call
    EXPECT_EQ(seen, "");
    SetLastError(1234);
    EXPECT_NE(GetFileAttributesW(L"C:\\App\\b.ini"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(seen, "hooked");
    EXPECT_EQ(standin::CallCount("GetFileAttributesW"), 3);
}

TEST_F(FaultsTest, HookKeepsTheLastErrorTheLibrarySaw) {
    standin::AfterNthCall("GetFileAttributesW", 1, [] { SetLastError(42); });
    EXPECT_EQ(GetFileAttributesW(L"C:\\Missing\\x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    WIN32_FIND_DATAW data{};
    EXPECT_EQ(FindFirstFileW(L"C:\\Missing\\*", &data), INVALID_HANDLE_VALUE);  // runs the hook first
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FaultsTest, ResetDropsHooksNotYetRun) {
    bool ran = false;
    standin::AfterNthCall("GetFileAttributesW", 1, [&] { ran = true; });
    standin::ResetPlatform();
    standin::MapDrive(L'C', root_);
    GetFileAttributesW(L"C:\\x");
    GetFileAttributesW(L"C:\\x");
    EXPECT_FALSE(ran);
}

// Only the nth call of that function raises, and only once; the call is counted all the same.
TEST_F(FaultsTest, RaiseOnNthCallRaisesFromThatCallOnce) {
    WriteBytes(L"C:\\App\\a.ini", "a");
    standin::RaiseOnNthCall("GetFileAttributesW", 2, [] { throw std::runtime_error("raised"); });
    EXPECT_NE(GetFileAttributesW(L"C:\\App\\a.ini"), INVALID_FILE_ATTRIBUTES);
    WIN32_FIND_DATAW data{};
    EXPECT_EQ(FindFirstFileW(L"C:\\Missing\\*", &data), INVALID_HANDLE_VALUE);  // another function's call
    EXPECT_THROW(GetFileAttributesW(L"C:\\App\\a.ini"), std::runtime_error);
    EXPECT_NE(GetFileAttributesW(L"C:\\App\\a.ini"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(standin::CallCount("GetFileAttributesW"), 3);
}

TEST_F(FaultsTest, ResetDropsRaisesNotYetMade) {
    standin::RaiseOnNthCall("GetFileAttributesW", 1, [] { throw std::runtime_error("raised"); });
    standin::ResetPlatform();
    standin::MapDrive(L'C', root_);
    EXPECT_NO_THROW(GetFileAttributesW(L"C:\\x"));
}

}  // namespace
}  // namespace standin::testing
