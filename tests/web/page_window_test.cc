#include "web/page_window.h"

#include <gtest/gtest.h>

#include <string_view>

namespace web {
namespace {

using pc::machine::Screen;

// A blank 80 x 25 screen with `text` written from (col, row), 0-based.
Screen With(Screen screen, int col, int row, std::string_view text) {
  if (screen.cells.empty()) {
    for (int i = 0; i < 80 * 25; ++i) screen.cells.insert(screen.cells.end(), {0x20, 0x07});
  }
  for (char c : text) {
    screen.cells[static_cast<size_t>((row * 80 + col) * 2)] = static_cast<uint8_t>(c);
    ++col;
  }
  return screen;
}

// The calculator's picture, much reduced: its box's 22 columns at `left`,
// rows 4 to 22, and its key hint on the last row under it.
Screen Calculator(int left) {
  Screen s;
  for (int row = 4; row <= 22; ++row) s = With(std::move(s), left, row, "#....................#");
  s = With(std::move(s), 16, 24, "Press F5 to reposition Calculator.  Esc to Quit.");
  s.cursor_visible = false;
  return s;
}

TEST(PageWindow, APhonesWindowKeepsTheCalculatorInViewWhereverF5MovesIt) {
  PageWindow window{Screen{}};
  window.Resize(32, 20);
  window.Follow(Calculator(27));
  // The whole box in the 32 columns, its 19 rows in a band of 19 with the
  // hint pinned to the window's last row.
  EXPECT_LE(window.first_column(), 27);
  EXPECT_GE(window.first_column() + 32, 27 + 22);
  EXPECT_EQ(window.first_row(), 4);
  EXPECT_TRUE(window.pinned());
  window.Follow(Calculator(55));
  EXPECT_LE(window.first_column(), 55);
  EXPECT_GE(window.first_column() + 32, 55 + 22);
  // A window as large as the screen shows all of it; a new size goes at
  // once where the screen asks.
  window.Resize(80, 25);
  EXPECT_EQ(window.first_column(), 0);
  EXPECT_EQ(window.first_row(), 0);
  EXPECT_FALSE(window.pinned());
  window.Resize(30, 25);
  EXPECT_LE(window.first_column(), 55);
  EXPECT_GE(window.first_column() + 30, 55 + 22);
}

TEST(PageWindow, TheHostsScreenDrawsNothingToFollow) {
  // The host's text at the left stays as it was: the window goes to what
  // the program drew, on the right.
  const Screen host = With(Screen{}, 0, 10, "C:\\> dir");
  PageWindow window{host};
  window.Resize(20, 25);
  Screen popped = With(host, 60, 10, "popped up");
  popped.cursor_visible = false;
  window.Follow(popped);
  EXPECT_LE(window.first_column(), 60);
  EXPECT_GE(window.first_column() + 20, 69);
}

}  // namespace
}  // namespace web
