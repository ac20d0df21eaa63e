// Base of the stand-in's own tests that need no files: the whole platform clean before and after.
#pragma once

#include <gtest/gtest.h>

#include "platform/host/control.h"

namespace host::testing {

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetPlatform(); }
    void TearDown() override { host::ResetPlatform(); }
};

}  // namespace host::testing
