// Base of the stand-in's own tests that need no files: the whole platform clean before and after.
#pragma once

#include <gtest/gtest.h>

#include "standin/control.h"

namespace standin::testing {

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override { standin::ResetPlatform(); }
    void TearDown() override { standin::ResetPlatform(); }
};

}  // namespace standin::testing
