// The reposition mode: its hint, its limits and its redraws.
#include <gtest/gtest.h>

#include "calc_fixture.h"
#include "testing/test_names.h"

namespace calc_test {
namespace {

// Repeat builds long key runs for the limit cases below; zero times gives an empty string.
std::string Repeat(std::string_view key, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += key;
  return out;
}

// The text is 43 characters, so 18 blanks before it and 19 after fill the 80 columns exactly. The
// test compares the whole row, so a change of wording needs new padding.
const std::string kRepositionLine = std::string(18, ' ') +
                                    "\x18\x19\x1A\x1B to move Calculator. <Enter> to accept." +
                                    std::string(19, ' ');

// x and y are the expected top left corner, counted from 1 like the column and row arguments of
// Cells.
struct MoveCase {
  std::string keys;  // after {F5}
  int x;
  int y;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MoveCase.
void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.keys << " to " << c.x << "," << c.y;
}

class CalcReposition : public testing::TestWithParam<MoveCase> {};

TEST_P(CalcReposition, MovesWithinLimits) {
  const MoveCase& c = GetParam();
  // The first snapshot is taken before Enter, while the mode is still on, and the second after it.
  // The last Esc then ends the program.
  const sim::Scenario s = CalcScenario("{F5}" + c.keys + "{Snap}{Enter}{Snap}{Esc}");
  const sim::Outcome out = RunCalc(s);
  ASSERT_TRUE(out.exited());
  ASSERT_EQ(out.snapshots.size(), 2u);
  const sim::Screen& moved = out.snapshots[0];
  int x = 0;
  int y = 0;
  ASSERT_TRUE(FindCalculator(moved, x, y));
  EXPECT_EQ(x, c.x);
  EXPECT_EQ(y, c.y);
  // The frame is 22 columns by 19 rows, so its bottom right corner lies 21 and 18 cells from the
  // top left one.
  EXPECT_EQ(Cells(moved, c.x + 21, c.y + 18, 1), "\xBC");
  EXPECT_EQ(Cells(moved, 1, 25, 80), kRepositionLine);
  EXPECT_EQ(Attrs(moved, 1, 25, 80), std::string(80, '\x4E'));
  EXPECT_EQ(DisplayField(moved, c.x, c.y), Right15("0.00"));
  // The cursor counts from 0 and c.x from 1: at x = 28 the display's last cell is column 45, which
  // the cursor reports as 44.
  EXPECT_EQ(moved.cursor_col, c.x + 16);
  EXPECT_EQ(moved.cursor_row, c.y + 1);
  // Outside the new rectangle and row 25 the host's screen is whole.
  for (int row = 1; row <= 24; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (col >= c.x && col < c.x + 22 && row >= c.y && row < c.y + 19) continue;
      // Each cell is a character byte followed by its attribute byte, so column 1 of row 2 starts
      // at (80 + 0) * 2 = 160.
      const size_t at = static_cast<size_t>(((row - 1) * 80 + col - 1) * 2);
      ASSERT_EQ(moved.Char(col - 1, row - 1), s.machine.screen[at]) << col << "," << row;
      ASSERT_EQ(moved.Attr(col - 1, row - 1), s.machine.screen[at + 1]) << col << "," << row;
    }
  }
  // Enter brings the status hint back.
  EXPECT_EQ(Cells(out.snapshots[1], 17, 25, 48),
            "Press F5 to reposition Calculator.  Esc to Quit.");
}

// The limits keep the frame on the screen and off the hint row: 59 + 21 = 80 and 6 + 18 = 24. From
// 28, 31 steps right just reach 59, and 40 stop there too.
INSTANTIATE_TEST_SUITE_P(
    Moves, CalcReposition,
    testing::Values(MoveCase{"", 28, 5}, MoveCase{"{Right}", 29, 5}, MoveCase{"{Up}{Left}", 27, 4},
                    MoveCase{Repeat("{Right}", 31), 59, 5}, MoveCase{Repeat("{Right}", 40), 59, 5},
                    MoveCase{Repeat("{Down}", 5), 28, 6}, MoveCase{Repeat("{Left}", 30), 1, 5},
                    MoveCase{Repeat("{Up}", 9), 28, 1},
                    // Keys without a row in the mode do nothing, without a sound.
                    MoveCase{"{Esc}{F5}7C{F1}{Right}", 29, 5}),
    testlib::PrintedName());

TEST(CalcReposition, IgnoredKeysAreSilent) {
  sim::Scenario s =
      CalcScenario("{F5}{Esc}x5{F1}{Mouse:Up}{Mouse:LeftButton}{Mouse:RightButton}{Enter}{Esc}");
  s.machine.mouse_installed = true;
  const sim::Outcome out = RunCalc(s);
  ASSERT_TRUE(out.exited());
  EXPECT_EQ(out.result.exit_code, 0);
  EXPECT_TRUE(out.tones.empty());
}

// Taken as arrow keys, these moves would lead to (29, 6), which is within the limits, so staying
// at home shows that they were ignored.
TEST(CalcReposition, MouseMovesDoNotMoveTheCalculator) {
  sim::Scenario s = CalcScenario("{F5}{Mouse:Right}{Mouse:Down}{Snap}{Enter}{Esc}");
  s.machine.mouse_installed = true;
  const sim::Outcome out = RunCalc(s);
  ASSERT_EQ(out.snapshots.size(), 1u);
  int x = 0;
  int y = 0;
  ASSERT_TRUE(FindCalculator(out.snapshots[0], x, y));
  EXPECT_EQ(x, kHomeX);
  EXPECT_EQ(y, kHomeY);
}

// The = after M answers the memory prompt: it stores 34 and leaves 12 + uncomputed.
TEST(CalcReposition, MoveBlanksOperatorAndMemoryAndShowsCurrent) {
  // 12 + pending, 34 stored in memory and shown; a move redraws.
  const sim::Outcome shown = RunCalc(CalcScenario("12+34M={F5}{Right}{Enter}{Snap}{Esc}"));
  ASSERT_EQ(shown.snapshots.size(), 1u);
  EXPECT_EQ(DisplayField(shown.snapshots[0], 29, 5), Right15("34.00"));
  EXPECT_EQ(OperatorCell(shown.snapshots[0], 29, 5), ' ');
  EXPECT_EQ(MemoryLine(shown.snapshots[0], 29, 5), std::string(19, ' '));

  // 34 being typed: the move shows Current (12) instead, and the typed
  // number is still pending, so '=' takes the shown 12: 12 + 12.
  const sim::Outcome typing = RunCalc(CalcScenario("12+34{F5}{Right}{Enter}{Snap}={Snap}{Esc}"));
  ASSERT_EQ(typing.snapshots.size(), 2u);
  EXPECT_EQ(DisplayField(typing.snapshots[0], 29, 5), Right15("12.00"));
  EXPECT_EQ(DisplayField(typing.snapshots[1], 29, 5), Right15("24.00"));
}

// Without an arrow key nothing is redrawn, so the 5 is appended to the typed 34 instead of
// starting from Current.
TEST(CalcReposition, F5EnterAloneKeepsTypedCharacters) {
  const sim::Outcome out = RunCalc(CalcScenario("34{F5}{Enter}5{Snap}{Esc}"));
  ASSERT_EQ(out.snapshots.size(), 1u);
  EXPECT_EQ(DisplayField(out.snapshots[0]), Right15("345"));
}

}  // namespace
}  // namespace calc_test
