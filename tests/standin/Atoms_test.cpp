#include <gtest/gtest.h>

#include "standin/StandInTestSupport.h"

namespace standin::testing {
namespace {

using AtomsTest = StandInTest;

TEST_F(AtomsTest, AddedAtomIsFoundWithoutRegardToCase) {
    standin::AddGlobalAtom(L"QZ_DebugLog");
    const ATOM atom = GlobalFindAtomW(L"QZ_DebugLog");
    EXPECT_GE(atom, 0xC000);
    EXPECT_EQ(GlobalFindAtomW(L"qz_debuglog"), atom);
    standin::AddGlobalAtom(L"Other");
    EXPECT_NE(GlobalFindAtomW(L"Other"), atom);
}

TEST_F(AtomsTest, MissingOrDeletedAtomIsZeroWithFileNotFound) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GlobalFindAtomW(L"QZ_DebugLog"), 0);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    standin::AddGlobalAtom(L"QZ_DebugLog");
    standin::DeleteGlobalAtom(L"qz_DEBUGlog");
    EXPECT_EQ(GlobalFindAtomW(L"QZ_DebugLog"), 0);
}

TEST_F(AtomsTest, ResetForgetsAtoms) {
    standin::AddGlobalAtom(L"QZ_DebugLog");
    standin::ResetPlatform();
    EXPECT_EQ(GlobalFindAtomW(L"QZ_DebugLog"), 0);
}

TEST_F(AtomsTest, InjectedFailureHidesThePresentAtom) {
    standin::AddGlobalAtom(L"QZ_DebugLog");
    standin::FailCallsOn("GlobalFindAtomW", L"QZ_DebugLog");
    EXPECT_EQ(GlobalFindAtomW(L"QZ_DebugLog"), 0);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace standin::testing
