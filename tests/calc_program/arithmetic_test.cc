// Chained arithmetic, results in the display, division by zero, overflow.
#include <gtest/gtest.h>

#include "calc_fixture.h"
#include "testing/test_names.h"

namespace calc_test {
namespace {

class CalcArithmetic : public testing::TestWithParam<KeyCase> {};

TEST_P(CalcArithmetic, Shows) {
  ExpectKeyCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CalcArithmetic,
    testing::Values(
        KeyCase{"10-4=", Right15("6.00"), '='}, KeyCase{"10/4=", Right15("2.50"), '='},
        KeyCase{"2+3*", Right15("5.00"), '*'}, KeyCase{"2+3*4=", Right15("20.00"), '='},
        KeyCase{"2+3*4{Enter}", Right15("20.00"), '='}, KeyCase{"5=", Right15("5.00"), '='},
        KeyCase{"1/0=", Right15("0.00"), '='}, KeyCase{"1/0=7+1=", Right15("8.00"), '='},
        KeyCase{"5+=", Right15("10.00"), '='}, KeyCase{"5*=", Right15("25.00"), '='},
        KeyCase{"8/=", Right15("1.00"), '='}, KeyCase{"7-=", Right15("0.00"), '='},
        KeyCase{"5**", Right15("25.00"), '*'}, KeyCase{".1+.2=", Right15("0.30"), '='},
        KeyCase{"2/3=", Right15("0.67"), '='}, KeyCase{"1/3=D9", Right15("0.333333333"), '='},
        KeyCase{"1/3=D0", Right15("0"), '='},
        // Fourteen digits with two decimals are cut to 15 cells; with none they fit.
        KeyCase{"10000000000000=", "10000000000000.", '='},
        KeyCase{"D010000000000000=", Right15("10000000000000"), '='},
        // A malformed typed text counts as 0.
        KeyCase{"1.2.3+", Right15("0.00"), '+'}, KeyCase{"1.2.3+5=", Right15("5.00"), '='},
        KeyCase{"C-=", Right15("0.00"), '='},
        // After an operator '+' and '-' begin a signed number.
        KeyCase{"5/-.001=", Right15("-5000.00"), '='}, KeyCase{"0-.001=", Right15("-0.00"), '='},
        KeyCase{"5-+2=", Right15("3.00"), '='},
        // After '=' they are operators again and go on with the result.
        KeyCase{"5=-2=", Right15("3.00"), '='},
        // A result with a pending operator: the next number replaces the shown result.
        KeyCase{"2*3=4=", Right15("4.00"), '='}),
    testlib::PrintedName());

// An operation that overflows is refused with a beep; nothing changes, and
// the calculator goes on working.
TEST(CalcArithmetic, OverflowIsRefusedAndChangesNothing) {
  // 999999999999999 squared is about 10^30; squared again it overflows.
  const sim::Outcome out =
      RunCalc(CalcScenario("999999999999999**{Snap}*{Snap}={Snap}C5+5={Snap}{Esc}"));
  ASSERT_TRUE(out.exited());
  ASSERT_EQ(out.snapshots.size(), 4u);
  EXPECT_EQ(DisplayField(out.snapshots[0]), "100000000000000");
  EXPECT_EQ(out.snapshots[1].cells, out.snapshots[0].cells);
  EXPECT_EQ(out.snapshots[2].cells, out.snapshots[0].cells);
  EXPECT_EQ(OperatorCell(out.snapshots[2]), '*');
  EXPECT_EQ(BeepCount(out.tones), 2);
  EXPECT_EQ(DisplayField(out.snapshots[3]), Right15("10.00"));
}

TEST(CalcArithmetic, OverflowWithTypedNumberKeepsItPending) {
  // 10^30 times a typed 10^9 overflows: the typed digits stay, the cursor
  // stays where it was, and after Clear the calculator works on.
  const sim::Outcome typed = RunCalc(CalcScenario("999999999999999**1000000000{Snap}={Snap}{Esc}"));
  ASSERT_EQ(typed.snapshots.size(), 2u);
  EXPECT_EQ(DisplayField(typed.snapshots[1]), Right15("1000000000"));
  EXPECT_EQ(typed.snapshots[1].cells, typed.snapshots[0].cells);

  // D9 shows the square again with the typed number still pending and leaves
  // the cursor at the prompt; the refused '=' must not move it.
  const sim::Outcome out =
      RunCalc(CalcScenario("999999999999999**1000000000D9{Snap}={Snap}C2*3={Snap}{Esc}"));
  ASSERT_TRUE(out.exited());
  ASSERT_EQ(out.snapshots.size(), 3u);
  EXPECT_EQ(out.snapshots[0].cursor_col, kHomeX + 18);
  EXPECT_EQ(out.snapshots[0].cursor_row, kHomeY + 15);
  EXPECT_EQ(out.snapshots[1].cells, out.snapshots[0].cells);
  EXPECT_EQ(out.snapshots[1].cursor_col, out.snapshots[0].cursor_col);
  EXPECT_EQ(out.snapshots[1].cursor_row, out.snapshots[0].cursor_row);
  EXPECT_EQ(BeepCount(out.tones), 1);
  EXPECT_EQ(DisplayField(out.snapshots[2]), Right15("6.000000000"));
}

}  // namespace
}  // namespace calc_test
