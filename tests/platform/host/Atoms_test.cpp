#include <gtest/gtest.h>

#include "platform/host/StandInTestSupport.h"

namespace host::testing {
namespace {

using AtomsTest = StandInTest;

TEST_F(AtomsTest, AddedAtomIsFoundWithoutRegardToCase) {
    host::AddGlobalAtom(L"QZ_DebugLog");
    const ATOM atom = GlobalFindAtomW(L"QZ_DebugLog");
    EXPECT_GE(atom, 0xC000);
    EXPECT_EQ(GlobalFindAtomW(L"qz_debuglog"), atom);
    host::AddGlobalAtom(L"Other");
    EXPECT_NE(GlobalFindAtomW(L"Other"), atom);
}

TEST_F(AtomsTest, MissingOrDeletedAtomIsZeroWithFileNotFound) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GlobalFindAtomW(L"QZ_DebugLog"), 0);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    host::AddGlobalAtom(L"QZ_DebugLog");
    host::DeleteGlobalAtom(L"qz_DEBUGlog");
    EXPECT_EQ(GlobalFindAtomW(L"QZ_DebugLog"), 0);
}

TEST_F(AtomsTest, ResetForgetsAtoms) {
    host::AddGlobalAtom(L"QZ_DebugLog");
    host::ResetPlatform();
    EXPECT_EQ(GlobalFindAtomW(L"QZ_DebugLog"), 0);
}

TEST_F(AtomsTest, InjectedFailureHidesThePresentAtom) {
    host::AddGlobalAtom(L"QZ_DebugLog");
    host::FailCallsOn("GlobalFindAtomW", L"QZ_DebugLog");
    EXPECT_EQ(GlobalFindAtomW(L"QZ_DebugLog"), 0);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace host::testing
