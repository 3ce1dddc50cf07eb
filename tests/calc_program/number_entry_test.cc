// Number entry in the display, the sign, Clear, unlisted keys.
#include <gtest/gtest.h>

#include "calc_fixture.h"
#include "testing/test_names.h"

namespace calc_test {
namespace {

class CalcNumberEntry : public testing::TestWithParam<KeyCase> {};

TEST_P(CalcNumberEntry, Shows) {
  ExpectKeyCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CalcNumberEntry,
    testing::Values(KeyCase{"", Right15("0.00")}, KeyCase{"5", Right15("5")},
                    KeyCase{"57", Right15("57")}, KeyCase{".", Right15("0.")},
                    KeyCase{".5", Right15("0.5")}, KeyCase{"1.2.3", Right15("1.2.3")},
                    // Sixteen digits: the first is pushed out.
                    KeyCase{"1234567890123456", "234567890123456"},
                    // After Clear a sign starts the number, and the fifteenth digit pushes it out.
                    KeyCase{"C-5", Right15("-5")}, KeyCase{"C+5", Right15("+5")},
                    KeyCase{"C-123456789012345", "123456789012345"},
                    KeyCase{"C-12345678901234", "-12345678901234"},
                    // The very first '-' is an operator on 0.
                    KeyCase{"-", Right15("0.00"), '-'},
                    // Clear leaves the display blank; '=' then shows zero.
                    KeyCase{"12C", std::string(15, ' ')}, KeyCase{"12C=", Right15("0.00"), '='},
                    KeyCase{"12c", std::string(15, ' ')},
                    // Unlisted keys beep and change nothing.
                    KeyCase{"12X", Right15("12"), ' ', "", 1},
                    KeyCase{"12{F1}{Left}{Tab}", Right15("12"), ' ', "", 3},
                    // A digit after a result starts a new number.
                    KeyCase{"5+7", Right15("7"), '+'},
                    // Typing while the memory value shows blanks the memory line first.
                    KeyCase{"4M=9", Right15("9")}),
    testlib::PrintedName());

TEST(CalcNumberEntry, BeepIs800HzThen600Hz) {
  const sim::Outcome out = RunCalc(CalcScenario("X{Esc}"));
  ASSERT_EQ(out.tones.size(), 2u);
  EXPECT_NEAR(out.tones[0].freq_hz, 800, 1);
  EXPECT_EQ(out.tones[0].duration_us, 150'000u);
  EXPECT_NEAR(out.tones[1].freq_hz, 600, 1);
  EXPECT_EQ(out.tones[1].duration_us, 100'000u);
  EXPECT_EQ(out.tones[1].start_us, out.tones[0].start_us + 150'000u);
}

TEST(CalcNumberEntry, EscMidNumberEndsWithNormalCursor) {
  sim::Scenario s = CalcScenario("12{Esc}");
  s.heap_bytes = 10;  // nothing restores the cursor, so its end shape shows
  const sim::Outcome out = RunCalc(s);
  ASSERT_TRUE(out.exited());
  EXPECT_EQ(out.result.exit_code, 0);
  EXPECT_TRUE(out.screen.cursor_visible);
  EXPECT_EQ(out.screen.cursor_start, 6);
  EXPECT_EQ(out.screen.cursor_end, 7);
}

TEST(CalcNumberEntry, CursorVisibleAfterReadBack) {
  // Typing reads the display back with the cursor off, then shows it again.
  const sim::Outcome out = RunCalc(CalcScenario("123{Snap}{Esc}"));
  ASSERT_EQ(out.snapshots.size(), 1u);
  EXPECT_TRUE(out.snapshots[0].cursor_visible);
  EXPECT_EQ(out.snapshots[0].cursor_start, 4);
  EXPECT_EQ(out.snapshots[0].cursor_col, 44);
}

}  // namespace
}  // namespace calc_test
