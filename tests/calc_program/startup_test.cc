// Start-up, the launch switch, the restore at the end, Ctrl-Break, low
// memory, tall screens and the monochrome adapter.
#include <gtest/gtest.h>

#include "calc_fixture.h"
#include "testing/test_names.h"

namespace calc_test {
namespace {

// The calculator as it stands after start-up at (x, y), row by row.
const char* const kPicture[19] = {
    "╔════════════════════╗",  //
    "║ ┌───────────────┐  ║",  //
    "║ │           0.00│  ║",  //
    "║ └───────────────┘  ║",  //
    "║ ┌─────────┐ ┌───┐  ║",  //
    "║ │ 7  8  9 │ │ / │  ║",  //
    "║ │ 4  5  6 │ │ * │  ║",  //
    "║ │ 1  2  3 │ │ - │  ║",  //
    "║ │    0  . │ │ + │  ║",  //
    "║ │         │ │ = │  ║",  //
    "║ └─────────┘ └───┘  ║",  //
    "║ ┌───────────────┐  ║",  //
    "║ │ C Clear       │  ║",  //
    "║ │ D Decimal Pl. │  ║",  //
    "║ │ M Mem.  +-=R  │  ║",  //
    "║ └───────────────┘  ║",  //
    "║                    ║",  //
    "║                    ║",  //
    "╚════════════════════╝",  //
};

const std::string kStatusLine = std::string(16, ' ') +
                                "Press F5 to reposition Calculator.  Esc to Quit." +
                                std::string(16, ' ');

// The calculator's picture at (x, y), white on black, and nothing else of
// the screen but row 25 differs from the host's.
void ExpectPictureAt(const sim::Screen& screen, const std::vector<uint8_t>& host, int x, int y) {
  for (int r = 0; r < 19; ++r) {
    EXPECT_EQ(Cells(screen, x, y + r, 22), Cp437(kPicture[r])) << "row " << y + r;
    EXPECT_EQ(Attrs(screen, x, y + r, 22), std::string(22, '\x0F')) << "row " << y + r;
  }
  for (int row = 1; row <= 24; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (col >= x && col < x + 22 && row >= y && row < y + 19) continue;
      const size_t at = static_cast<size_t>(((row - 1) * 80 + col - 1) * 2);
      ASSERT_EQ(screen.Char(col - 1, row - 1), host[at]) << col << "," << row;
      ASSERT_EQ(screen.Attr(col - 1, row - 1), host[at + 1]) << col << "," << row;
    }
  }
}

void ExpectHostScreen(const sim::Outcome& out, const sim::Scenario& s) {
  const size_t bytes = static_cast<size_t>(out.screen.rows) * 160;
  ASSERT_EQ(out.screen.cells.size(), bytes);
  EXPECT_TRUE(
      std::equal(out.screen.cells.begin(), out.screen.cells.end(), s.machine.screen.begin()));
  EXPECT_EQ(out.screen.cursor_col, s.machine.cursor_col - 1);
  EXPECT_EQ(out.screen.cursor_row, s.machine.cursor_row - 1);
}

TEST(CalcStartup, DrawsAtHomeWithStatusHint) {
  const sim::Scenario s = CalcScenario("{Snap}{Esc}");
  const sim::Outcome out = RunCalc(s);
  ASSERT_EQ(out.snapshots.size(), 1u);
  const sim::Screen& shot = out.snapshots[0];
  ExpectPictureAt(shot, s.machine.screen, kHomeX, kHomeY);
  EXPECT_EQ(Cells(shot, 1, 25, 80), kStatusLine);
  EXPECT_EQ(Attrs(shot, 1, 25, 80), std::string(80, '\x4E'));
  // The cursor rests in the display's last cell with the host's shape.
  EXPECT_EQ(shot.cursor_col, 44);
  EXPECT_EQ(shot.cursor_row, 6);
  EXPECT_TRUE(shot.cursor_visible);
  EXPECT_EQ(shot.cursor_start, 4);
  EXPECT_EQ(shot.cursor_end, 9);
}

TEST(CalcStartup, EscRestoresHostScreenAndCursor) {
  const sim::Scenario s = CalcScenario("12+{F5}{Right}{Down}{Enter}M+D3{Esc}");
  const sim::Outcome out = RunCalc(s);
  ASSERT_TRUE(out.exited());
  EXPECT_EQ(out.result.exit_code, 0);
  ExpectHostScreen(out, s);
  EXPECT_EQ(out.screen.cursor_start, 4);
  EXPECT_EQ(out.screen.cursor_end, 9);
  EXPECT_TRUE(out.screen.cursor_visible);
  EXPECT_EQ(out.text_attr, 0x0F);  // the attribute the key loop started with
}

// The host hid its cursor with the off bit and a pair of lines; it comes
// back hidden, with the host's own start and end lines.
TEST(CalcStartup, HiddenHostCursorComesBackExactly) {
  for (const uint8_t start : {uint8_t{0x20}, uint8_t{0x26}}) {
    sim::Scenario s = CalcScenario("{Snap}{Esc}");
    s.machine.cursor_start = start;
    s.machine.cursor_end = 0x07;
    const sim::Outcome out = RunCalc(s);
    ExpectHostScreen(out, s);
    EXPECT_FALSE(out.screen.cursor_visible);
    EXPECT_EQ(out.screen.cursor_start, start);
    EXPECT_EQ(out.screen.cursor_end, 0x07);
    ASSERT_EQ(out.snapshots.size(), 1u);
    EXPECT_FALSE(out.snapshots[0].cursor_visible);
  }
}

struct SwitchCase {
  const char* tail;
  bool starts;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << '"' << c.tail << '"';
}

class CalcSwitch : public testing::TestWithParam<SwitchCase> {};

TEST_P(CalcSwitch, StartsOnlyWithQxAsFirstParameter) {
  const sim::Scenario s = CalcScenario("{Snap}{Esc}", GetParam().tail);
  const sim::Outcome out = RunCalc(s);
  ASSERT_TRUE(out.exited());
  EXPECT_EQ(out.result.exit_code, 0);
  ExpectHostScreen(out, s);
  EXPECT_EQ(out.snapshots.size(), GetParam().starts ? 1u : 0u);
  if (!GetParam().starts) {
    EXPECT_EQ(out.screen.cursor_start, 4);
    EXPECT_TRUE(out.tones.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Tails, CalcSwitch,
                         testing::Values(SwitchCase{"/QX", true}, SwitchCase{"/qx", true},
                                         SwitchCase{"/Qx more params", true},
                                         SwitchCase{"\t/QX", true}, SwitchCase{"", false},
                                         SwitchCase{"QX", false}, SwitchCase{"-QX", false},
                                         SwitchCase{"/QXA", false}, SwitchCase{"X /QX", false}),
                         testlib::PrintedName());

TEST(CalcStartup, GraphicsModeBecomesColourTextEvenWithoutSwitch) {
  for (const char* tail : {"", "/QX"}) {
    sim::Scenario s = CalcScenario("{Esc}", tail);
    s.machine.video_mode = 4;
    s.machine.screen.clear();
    const sim::Outcome out = RunCalc(s);
    ASSERT_TRUE(out.exited()) << tail;
    EXPECT_EQ(out.screen.mode, 3) << tail;
  }
}

// A 40-column host screen cannot hold the calculator: the start-up switches
// to the 80-column mode of the same kind (0 to 2, 1 to 3), which clears it,
// and the calculator draws, reads its display back and computes as on 80.
TEST(CalcStartup, FortyColumnModeBecomesItsEightyColumnCounterpart) {
  for (const uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
    sim::Scenario s = CalcScenario("{Snap}5+2={Snap}{Esc}");
    s.machine.video_mode = mode;
    s.machine.screen.clear();
    const sim::Outcome out = RunCalc(s);
    ASSERT_TRUE(out.exited()) << int{mode};
    EXPECT_EQ(out.screen.mode, mode + 2);
    EXPECT_EQ(out.screen.columns, 80);
    ASSERT_EQ(out.snapshots.size(), 2u);
    const std::vector<uint8_t> blank = [] {
      std::vector<uint8_t> cells;
      for (int i = 0; i < 80 * 25; ++i) cells.insert(cells.end(), {0x20, 0x07});
      return cells;
    }();
    ExpectPictureAt(out.snapshots[0], blank, kHomeX, kHomeY);
    EXPECT_EQ(DisplayField(out.snapshots[1]), Right15("7.00"));
    EXPECT_EQ(OperatorCell(out.snapshots[1]), '=');
    // Esc puts back the cleared 80-column screen.
    EXPECT_TRUE(std::equal(out.screen.cells.begin(), out.screen.cells.end(), blank.begin()));
  }
}

TEST(CalcStartup, CtrlBreakWritesCaretCAndEndsWith255) {
  // In the key loop, in the reposition mode and in both prompts.
  for (const char* keys :
       {"12{Ctrl-Break}", "{F5}{Right}{Ctrl-Break}", "M{Ctrl-Break}", "D{Ctrl-Break}"}) {
    const sim::Outcome out = RunCalc(CalcScenario(keys));
    ASSERT_TRUE(out.exited()) << keys;
    EXPECT_EQ(out.result.exit_code, 255) << keys;
    int x = 0;
    int y = 0;
    // Not put back: the calculator is still on the screen.
    EXPECT_TRUE(FindCalculator(out.screen, x, y)) << keys;
  }
  // At the resting cursor: "^C" over the display's last cell and the gap.
  const sim::Outcome out = RunCalc(CalcScenario("12{Ctrl-Break}"));
  EXPECT_EQ(Cells(out.screen, 45, 7, 2), "^C");
  EXPECT_EQ(Attrs(out.screen, 45, 7, 2), "\x0F\x0F");
  EXPECT_EQ(out.screen.cursor_col, 0);
  EXPECT_EQ(out.screen.cursor_row, 7);
}

TEST(CalcStartup, TooLittleHeapLeavesThePictureBehind) {
  sim::Scenario s = CalcScenario("{Snap}{F5}{Right}{Enter}{Snap}5{Esc}");
  s.heap_bytes = 3999;
  const sim::Outcome out = RunCalc(s);
  ASSERT_TRUE(out.exited());
  EXPECT_EQ(out.result.exit_code, 0);
  ASSERT_EQ(out.snapshots.size(), 2u);
  // The cursor stays hidden while the calculator runs.
  EXPECT_FALSE(out.snapshots[0].cursor_visible);
  EXPECT_FALSE(out.snapshots[1].cursor_visible);
  // The move leaves the earlier picture's left column behind.
  EXPECT_EQ(out.snapshots[1].Char(27, 4), kDoubleTopLeft);
  EXPECT_EQ(out.snapshots[1].Char(28, 4), kDoubleTopLeft);
  // Row 25 keeps the last hint written.
  EXPECT_EQ(Cells(out.screen, 1, 25, 80), kStatusLine);
  // At the end the picture stays, the cursor has the normal shape.
  EXPECT_EQ(DisplayField(out.screen, 29, 5), Right15("5"));
  EXPECT_TRUE(out.screen.cursor_visible);
  EXPECT_EQ(out.screen.cursor_start, 6);
  EXPECT_EQ(out.screen.cursor_end, 7);
}

TEST(CalcStartup, ExactlyEnoughHeapRestores) {
  sim::Scenario s = CalcScenario("7{Esc}");
  s.heap_bytes = 4000;
  const sim::Outcome out = RunCalc(s);
  ExpectHostScreen(out, s);
}

TEST(CalcStartup, TallScreenKeepsHintOnRow25AndRestoresAllRows) {
  sim::Scenario s = CalcScenario("{F5}{Down}{Down}{Down}{Snap}{Enter}{Snap}{Esc}");
  s.machine.rows = 50;
  s.machine.screen = testlib::VariedHostScreen(50);
  s.machine.cursor_row = 45;
  const sim::Outcome out = RunCalc(s);
  ASSERT_TRUE(out.exited());
  ExpectHostScreen(out, s);
  ASSERT_EQ(out.snapshots.size(), 2u);
  // Moved down to the limit: the bottom edge in row 24.
  EXPECT_EQ(out.snapshots[0].Char(27, 5), kDoubleTopLeft);
  EXPECT_EQ(Cells(out.snapshots[0], 28, 24, 1), "\xC8");
  EXPECT_EQ(Cells(out.snapshots[1], 1, 25, 80), kStatusLine);
  // Rows below 25 are the host's.
  for (int row = 26; row <= 50; ++row) {
    const size_t at = static_cast<size_t>((row - 1) * 160);
    EXPECT_EQ(Cells(out.snapshots[1], 1, row, 1)[0], static_cast<char>(s.machine.screen[at]));
  }
}

TEST(CalcStartup, MonochromeAdapter) {
  sim::Scenario s = CalcScenario("{Snap}1{Esc}");
  s.machine.video_mode = 7;
  s.machine.cursor_start = 11;
  s.machine.cursor_end = 12;
  const sim::Outcome out = RunCalc(s);
  ASSERT_TRUE(out.exited());
  EXPECT_EQ(out.screen.mode, 7);
  ASSERT_EQ(out.snapshots.size(), 1u);
  ExpectPictureAt(out.snapshots[0], s.machine.screen, kHomeX, kHomeY);
  ExpectHostScreen(out, s);
  EXPECT_EQ(out.screen.cursor_start, 11);
  EXPECT_EQ(out.screen.cursor_end, 12);
}

TEST(CalcStartup, NormalCursorAtTheEndOnMonochromeWithoutSavedScreen) {
  sim::Scenario s = CalcScenario("{Esc}");
  s.machine.video_mode = 7;
  s.heap_bytes = 100;
  const sim::Outcome out = RunCalc(s);
  EXPECT_EQ(out.screen.cursor_start, 12);
  EXPECT_EQ(out.screen.cursor_end, 13);
}

}  // namespace
}  // namespace calc_test
