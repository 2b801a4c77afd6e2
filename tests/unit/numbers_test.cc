#include "cmdline/numbers.h"

#include <gtest/gtest.h>

namespace ferrix {
namespace {

TEST(ParseNumber, Smoke) { EXPECT_EQ(ParseNumber("512"), 512); }

}  // namespace
}  // namespace ferrix
