#include <gtest/gtest.h>

#include <thread>

#include "standin/StandInTestSupport.h"

namespace standin::testing {
namespace {

using LastErrorTest = StandInTest;

TEST_F(LastErrorTest, EachThreadKeepsItsOwnLastError) {
    SetLastError(ERROR_FILE_EXISTS);
    DWORD seenByOther = 0xFFFF;
    std::thread([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    }).join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
}

TEST_F(LastErrorTest, FailingCallSetsItAndSuccessLeavesIt) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GlobalFindAtomW(L"absent"), 0);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    standin::AddGlobalAtom(L"present");
    EXPECT_NE(GlobalFindAtomW(L"present"), 0);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace standin::testing
