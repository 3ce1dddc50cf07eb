/*
 * Checks that a bounded text drops what exceeds its capacity and that erasing tolerates counts
 * past the end.
 */
#include "runtime/fixed_text.h"

#include <gtest/gtest.h>

namespace runtime {
namespace {

TEST(FixedText, KeepsTheFirstCharactersThatFit) {
  FixedText<15> text("12345678901234567890");
  EXPECT_EQ(text.view(), "123456789012345");
  text.erase(0, 1);
  EXPECT_EQ(text.view(), "23456789012345");
  text.push_back('x');
  text.push_back('y');
  EXPECT_EQ(text.view(), "23456789012345x");
  // Positions count from 0, so only the x at 14 is left to erase.
  text.erase(14, 10);
  EXPECT_EQ(text.view(), "23456789012345");
  FixedText<15> empty;
  empty.erase(0, 1);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace runtime
