// The memory prompt and the decimal-places prompt.
#include <gtest/gtest.h>

#include "calc_fixture.h"
#include "testing/test_names.h"

namespace calc_test {
namespace {

// MemoryLine with a value of 14 characters: "Mem", a blank, the value, a blank.
std::string Mem(std::string_view value) {
  return "Mem " + std::string(14 - value.size(), ' ') + std::string(value) + " ";
}

class CalcMemory : public testing::TestWithParam<KeyCase> {};

TEST_P(CalcMemory, Shows) {
  ExpectKeyCase(GetParam());
}

const std::string kMem0 = Mem("0.00");
const std::string kMem12 = Mem("12.00");
const std::string kMem7 = Mem("7.00");
const std::string kMem5 = Mem("5.00");

INSTANTIATE_TEST_SUITE_P(
    Keys, CalcMemory,
    testing::Values(
        // The prompt waits with the value shown; Esc blanks the line.
        KeyCase{"M", Right15("0.00"), ' ', kMem0}, KeyCase{"M{Esc}", Right15("0.00")},
        // The typed number stays as typed; the next digit starts anew.
        KeyCase{"12M+", Right15("12"), ' ', kMem12}, KeyCase{"12M+3", Right15("3")},
        KeyCase{"10M=3M-", Right15("3"), ' ', kMem7},
        KeyCase{"3M-", Right15("3"), ' ', Mem("-3.00")}, KeyCase{"5M+MC", Right15("5"), ' ', kMem0},
        KeyCase{"5M{Enter}", Right15("5"), ' ', kMem5}, KeyCase{"5m=", Right15("5"), ' ', kMem5},
        KeyCase{"7M=D3MR", Right15("7.000"), ' ', kMem7},
        KeyCase{"7M=Mr", Right15("7.00"), ' ', kMem7},
        KeyCase{"7M=C5+MR=", Right15("12.00"), '=', kMem7},
        // The memory value always has two decimals.
        KeyCase{"D05M=", Right15("5"), ' ', kMem5},
        // Refused keys beep; an extended key is two codes, tested one by one.
        KeyCase{"Mx{Esc}", Right15("0.00"), ' ', "", 1},
        KeyCase{"M{F1}{Esc}", Right15("0.00"), ' ', "", 2},
        KeyCase{"5M{F3}", Right15("5"), ' ', kMem5, 1},
        KeyCase{"5M=M{F9}", Right15("5"), ' ', kMem0, 1},
        KeyCase{"5M=9M{Ins}", Right15("5.00"), ' ', kMem5, 1},
        // A signed number after Clear goes into memory with its sign.
        KeyCase{"C-5M+", Right15("-5"), ' ', Mem("-5.00")}),
    testlib::PrintedName());

TEST(CalcMemory, LongValueIsWrittenWholeAndWrapsAtTheScreenEdge) {
  // At column 59 the value from column 65 passes column 80 and goes on in row 23.
  std::string keys = "{F5}";
  for (int i = 0; i < 31; ++i) keys += "{Right}";
  keys += "{Enter}10000000000000M={Snap}{Esc}";
  const sim::Outcome out = RunCalc(CalcScenario(keys));
  ASSERT_EQ(out.snapshots.size(), 1u);
  const sim::Screen& shot = out.snapshots[0];
  EXPECT_EQ(Cells(shot, 61, 22, 20), "Mem 10000000000000.0");
  EXPECT_EQ(Cells(shot, 1, 23, 1), "0");
  EXPECT_EQ(Attrs(shot, 1, 23, 1), "\x0F");
  EXPECT_EQ(shot.cursor_col, 1);
  EXPECT_EQ(shot.cursor_row, 22);
}

TEST(CalcMemory, OverflowingAddBeepsAndPromptWaits) {
  // About 10^38 in memory; adding it again would overflow.
  const sim::Outcome out =
      RunCalc(CalcScenario("999999999999999**100000000=M=M+{Snap}{Esc}{Snap}MR{Snap}{Esc}"));
  ASSERT_TRUE(out.exited());
  ASSERT_EQ(out.snapshots.size(), 3u);
  EXPECT_EQ(BeepCount(out.tones), 1);
  // Still in the prompt: the memory line shows the unchanged value.
  EXPECT_EQ(Cells(out.snapshots[0], kHomeX + 2, kHomeY + 17, 4), "Mem ");
  EXPECT_EQ(Cells(out.snapshots[0], kHomeX + 6, kHomeY + 17, 3), "100");
  EXPECT_EQ(Cells(out.snapshots[1], kHomeX + 2, kHomeY + 17, 19), std::string(19, ' '));
  // Recall shows the value kept in memory.
  EXPECT_EQ(DisplayField(out.snapshots[2]), "100000000000000");
}

class CalcDecimals : public testing::TestWithParam<KeyCase> {};

TEST_P(CalcDecimals, Shows) {
  ExpectKeyCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CalcDecimals,
    testing::Values(KeyCase{"2/3=D4", Right15("0.6667"), '='},
                    KeyCase{"2/3=D4D0", Right15("1"), '='},
                    KeyCase{"2/3=D{Esc}", Right15("0.67"), '='},
                    KeyCase{"Da{F1}-{Esc}", Right15("0.00"), ' ', "", 3},
                    // The typed 5 is replaced by Current, and 0 becomes the operand.
                    KeyCase{"5D2+", Right15("0.00"), '+'}, KeyCase{"5D2+1=", Right15("1.00"), '='},
                    // Digits typed after the redisplay are appended to it.
                    KeyCase{"5D21", Right15("0.001")}),
    testlib::PrintedName());

TEST(CalcDecimals, PromptShowsAndWaitsThenBlanks) {
  const sim::Outcome out = RunCalc(CalcScenario("D{Snap}7{Snap}{Esc}"));
  ASSERT_EQ(out.snapshots.size(), 2u);
  EXPECT_EQ(Cells(out.snapshots[0], kHomeX + 2, kHomeY + 16, 16), "Decimal Places ?");
  EXPECT_EQ(out.snapshots[0].cursor_col, kHomeX + 18);
  EXPECT_EQ(out.snapshots[0].cursor_row, kHomeY + 15);
  EXPECT_EQ(Cells(out.snapshots[1], kHomeX + 2, kHomeY + 16, 16), std::string(16, ' '));
  EXPECT_EQ(DisplayField(out.snapshots[1]), Right15("0.0000000"));
}

TEST(CalcDecimals, MouseActionsBeepOnce) {
  sim::Scenario s = CalcScenario("D{Mouse:Up}{Mouse:LeftButton}3{Snap}{Esc}");
  s.machine.mouse_installed = true;
  const sim::Outcome out = RunCalc(s);
  EXPECT_EQ(BeepCount(out.tones), 2);
  ASSERT_EQ(out.snapshots.size(), 1u);
  EXPECT_EQ(DisplayField(out.snapshots[0]), Right15("0.000"));
}

}  // namespace
}  // namespace calc_test
