// The window onto the PC's screen in terminals smaller and larger than it:
// the programs' own frames, as their runs make them, fed to the window one
// after the other as the display feeds them.
#include "term/display/viewport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/calc_main.h"
#include "orderform/orderform_main.h"
#include "sim/scenario.h"
#include "testing/screens.h"

namespace term {
namespace {

using pc::machine::Screen;

// A window of `columns` x `rows` that follows frames as the display does.
class Window {
 public:
  Window(int columns, int rows, const Screen& start)
      : columns_(columns, start.columns, 0, false),
        rows_(rows, start.rows, 0, true),
        start_(start),
        previous_(start) {}
  void Show(const Screen& frame) {
    const FrameAttention a = AttentionOf(start_, previous_, frame);
    columns_.Follow(a.columns);
    rows_.Follow(a.rows);
    previous_ = frame;
  }
  bool Shows(int col, int row) const {
    return columns_.TerminalOf(col).has_value() && rows_.TerminalOf(row).has_value();
  }
  const Axis& columns() const { return columns_; }
  const Axis& rows() const { return rows_; }

 private:
  Axis columns_;
  Axis rows_;
  Screen start_;
  Screen previous_;
};

// Where the calculator's double frame has its top-left corner, 0-based.
bool FindBox(const Screen& s, int& col, int& row) {
  for (row = 0; row < s.rows; ++row) {
    for (col = 0; col < s.columns; ++col) {
      if (s.Char(col, row) == 0xC9) return true;
    }
  }
  return false;
}

std::string Repeat(const std::string& key, int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += key + "{Snap}";
  return keys;
}

TEST(Viewport, TheCalculatorsBoxAndHintStayInViewWhereverItMoves) {
  // A calculation, then F5 and the moves to each limit, a frame after each key.
  sim::Scenario scenario;
  scenario.machine.screen = testlib::VariedHostScreen(25);
  scenario.machine.command_tail = sim::CommandTail("/QX");
  scenario.keys =
      sim::Keys("{Snap}" + Repeat("1", 1) + Repeat("+", 1) + Repeat("2", 1) + Repeat("{Enter}", 1) +
                Repeat("{F5}", 1) + Repeat("{Up}", 6) + Repeat("{Left}", 30) + Repeat("{Down}", 6) +
                Repeat("{Right}", 60) + Repeat("{Up}", 6) + Repeat("{Enter}", 1) + "{Esc}");
  const sim::Outcome run = sim::RunScenario(&calc::Main, scenario);
  ASSERT_TRUE(run.exited());
  ASSERT_GT(run.snapshots.size(), 100u);
  Screen start;
  start.cells = scenario.machine.screen;

  struct Size {
    int columns;
    int rows;
  };
  for (const Size size :
       {Size{80, 24}, Size{80, 23}, Size{80, 20}, Size{60, 22}, Size{40, 20}, Size{22, 20}}) {
    SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
    Window window(size.columns, size.rows, start);
    for (size_t i = 0; i < run.snapshots.size(); ++i) {
      SCOPED_TRACE(i);
      const Screen& frame = run.snapshots[i];
      window.Show(frame);
      int left = 0;
      int top = 0;
      ASSERT_TRUE(FindBox(frame, left, top));
      EXPECT_TRUE(window.Shows(frame.cursor_col, frame.cursor_row));
      // The whole box, and the hint on row 25 under it.
      for (int row = top; row < top + 19; ++row) EXPECT_TRUE(window.rows().TerminalOf(row));
      for (int col = left; col < left + 22; ++col) EXPECT_TRUE(window.columns().TerminalOf(col));
      EXPECT_TRUE(window.rows().TerminalOf(24));
    }
  }
}

TEST(Viewport, TheOrderFormsPromptStaysInView) {
  sim::Scenario scenario;
  scenario.machine.screen = testlib::VariedHostScreen(25);
  scenario.machine.program_path = "C:\\QUILLA\\ORDERFRM.EXE";
  scenario.keys = sim::Keys("{Snap} ");
  const sim::Outcome run = sim::RunScenario(&orderform::Main, scenario);
  ASSERT_EQ(run.snapshots.size(), 1u);
  const Screen& prompt = run.snapshots[0];
  Screen start;
  start.cells = scenario.machine.screen;
  for (const int rows : {24, 20, 12}) {
    // The window's frame spans columns 9 to 70 and rows 12 to 14; its prompt
    // fills row 13 from column 11 to 68.
    Window window(60, rows, start);
    window.Show(prompt);
    for (int col = 10; col <= 67; ++col) EXPECT_TRUE(window.Shows(col, 12)) << rows << ": " << col;
    EXPECT_TRUE(window.rows().TerminalOf(11) && window.rows().TerminalOf(13)) << rows;
  }
}

TEST(Viewport, TheBandMovesOnlyWhenItMustAndAsLittleAsItMust) {
  Axis rows(10, 25, 0, false);
  Attention a;
  a.latest.assign(25, 0);
  a.drawn.assign(25, 0);
  a.cursor = 9;
  rows.Follow(a);
  EXPECT_EQ(rows.band_start(), 0);
  a.cursor = 14;  // below the band: it moves just far enough
  rows.Follow(a);
  EXPECT_EQ(rows.band_start(), 5);
  a.cursor = 8;  // back inside: it stays
  rows.Follow(a);
  EXPECT_EQ(rows.band_start(), 5);
  // Something drawn further down comes into view, keeping the cursor.
  a.latest[16] = 3;
  a.drawn[16] = 3;
  rows.Follow(a);
  EXPECT_EQ(rows.band_start(), 7);
  EXPECT_EQ(rows.TerminalOf(8), 1);
  EXPECT_EQ(rows.At(0), 7);
  rows.Reset();
  EXPECT_EQ(rows.At(0), 0);
}

TEST(Viewport, ALargerTerminalShowsTheScreenAtItsOriginAndTheHostAround) {
  const Axis columns(120, 80, 30, false);
  EXPECT_FALSE(columns.windowed());
  EXPECT_EQ(columns.At(0), -30);  // host column 0, 30 left of the PC's screen
  EXPECT_EQ(columns.At(30), 0);
  EXPECT_EQ(columns.At(119), 89);
  EXPECT_EQ(columns.TerminalOf(79), 109);
  EXPECT_EQ(columns.origin(), 30);
  // An origin past the terminal's edge is kept inside it.
  const Axis rows(40, 25, 30, true);
  EXPECT_EQ(rows.TerminalOf(24), 39);
  // A smaller terminal starts at the screen's first line, with no origin.
  const Axis narrow(60, 80, 30, false);
  EXPECT_EQ(narrow.origin(), 0);
  EXPECT_EQ(narrow.At(0), 0);
}

}  // namespace
}  // namespace term
