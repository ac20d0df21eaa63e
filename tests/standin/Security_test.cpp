#include <gtest/gtest.h>

#include "standin/StandInTestSupport.h"
#include "standin/control.h"

namespace standin::testing {
namespace {

using SecurityTest = StandInTest;

TEST_F(SecurityTest, SidsAreEqualByAuthorityAndSubauthoritiesAndFreedOnce) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID system = nullptr;
    PSID again = nullptr;
    PSID admins = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system));
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 7, 7, 7, 7, 7, 7, 7, &again));
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                         &admins));
    EXPECT_TRUE(EqualSid(system, again));  // subauthorities past the count play no part
    EXPECT_FALSE(EqualSid(system, admins));
    EXPECT_EQ(standin::SidAllocationCount(), 3);
    EXPECT_EQ(FreeSid(system), nullptr);
    EXPECT_EQ(FreeSid(system), system);  // not allocated (any more)
    FreeSid(again);
    FreeSid(admins);
    EXPECT_EQ(standin::SidAllocationCount(), 0);

    PSID none = nullptr;
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &none));
    standin::FailNthCall("AllocateAndInitializeSid");
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 1, 18, 0, 0, 0, 0, 0, 0, 0, &none));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST_F(SecurityTest, SecurityInfoOfAnUnknownHandleOrUnmodelledPartFails) {
    PSID owner = nullptr;
    PSID group = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(GetSecurityInfo(INVALID_HANDLE_VALUE, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                              nullptr, nullptr, &descriptor),
              ERROR_INVALID_HANDLE);
    standin::FailNthCall("GetSecurityInfo", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetSecurityInfo(nullptr, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, &group, nullptr, nullptr,
                              &descriptor),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(standin::LocalAllocationCount(), 0);
}

}  // namespace
}  // namespace standin::testing
