// A long random key session: the calculator never stops working, never
// writes outside its rectangle and row 25, and puts the host's screen back
// exactly on Esc.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "calc_fixture.h"
#include "testing/calc_keys.h"

namespace calc_test {
namespace {

// A memory value longer than its line runs on past the frame (and may wrap
// at the screen edge); those cells, after (x+21, y+17), are the only ones
// outside the rectangle the calculator may change besides row 25.
bool InMemoryOverrun(int col, int row, int x, int y) {
  const int first = (y + 17 - 1) * 80 + (x + 22 - 1);
  const int cell = (row - 1) * 80 + (col - 1);
  return cell >= first && cell < first + 27;
}

TEST(CalcRandomSession, KeepsToItsRectangleAndRestoresOnEsc) {
  // Keys of the key loop and its prompts, and the mouse; Esc only inside a
  // prompt, where it does not end the program.
  std::vector<std::string_view> choices(testlib::kCalcKeys.begin(), testlib::kCalcKeys.end());
  choices.insert(choices.end(), {"{Mouse:Left}", "{Mouse:RightButton}"});
  std::mt19937 random(20261220);
  std::uniform_int_distribution<size_t> pick(0, choices.size() - 1);
  std::string keys;
  enum class Mode { kLoop, kMemory, kDecimals, kReposition } mode = Mode::kLoop;
  auto closes_memory = [](const std::string& k) {
    return k == "+" || k == "-" || k == "=" || k == "{Enter}" || k == "C" || k == "c" || k == "R" ||
           k == "r" || k == "{F3}" || k == "{F9}" || k == "{Ins}";
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string key(choices[pick(random)]);
    keys += key;
    switch (mode) {
      case Mode::kLoop:
        if (testlib::OpensMemoryPrompt(key)) mode = Mode::kMemory;
        if (testlib::OpensDecimalsPrompt(key)) mode = Mode::kDecimals;
        if (key == "{F5}") mode = Mode::kReposition;
        break;
      case Mode::kMemory:
        if (closes_memory(key)) mode = Mode::kLoop;
        break;
      case Mode::kDecimals:
        if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') mode = Mode::kLoop;
        break;
      case Mode::kReposition:
        if (key == "{Enter}") mode = Mode::kLoop;
        break;
    }
    // Leave a prompt now and then by its Esc, a digit or Enter.
    if (mode != Mode::kLoop && random() % 4 == 0) {
      keys += mode == Mode::kReposition ? "{Enter}" : mode == Mode::kDecimals ? "2" : "{Esc}";
      mode = Mode::kLoop;
    }
    if (i % 25 == 0) keys += "{Snap}";
  }
  if (mode != Mode::kLoop) {
    keys += mode == Mode::kReposition ? "{Enter}" : mode == Mode::kDecimals ? "2" : "{Esc}";
  }
  keys += "{Snap}{Esc}";

  sim::Scenario s = CalcScenario(keys);
  s.machine.mouse_installed = true;
  const sim::Outcome out = RunCalc(s);
  ASSERT_TRUE(out.exited());
  EXPECT_EQ(out.result.exit_code, 0);
  ASSERT_GT(out.snapshots.size(), 100u);
  for (size_t n = 0; n < out.snapshots.size(); ++n) {
    const sim::Screen& shot = out.snapshots[n];
    int x = 0;
    int y = 0;
    ASSERT_TRUE(FindCalculator(shot, x, y)) << "snapshot " << n;
    ASSERT_GE(x, 1);
    ASSERT_LE(x, 59);
    ASSERT_LE(y, 6);
    for (int row = 1; row <= 24; ++row) {
      for (int col = 1; col <= 80; ++col) {
        if (col >= x && col < x + 22 && row >= y && row < y + 19) continue;
        if (InMemoryOverrun(col, row, x, y)) continue;
        const size_t at = static_cast<size_t>(((row - 1) * 80 + col - 1) * 2);
        ASSERT_EQ(shot.Char(col - 1, row - 1), s.machine.screen[at])
            << "snapshot " << n << " at " << col << "," << row;
        ASSERT_EQ(shot.Attr(col - 1, row - 1), s.machine.screen[at + 1])
            << "snapshot " << n << " at " << col << "," << row;
      }
    }
  }
  EXPECT_EQ(out.screen.cells, s.machine.screen);
  EXPECT_EQ(out.screen.cursor_col, s.machine.cursor_col - 1);
  EXPECT_EQ(out.screen.cursor_row, s.machine.cursor_row - 1);
  EXPECT_EQ(out.screen.cursor_start, s.machine.cursor_start);
  EXPECT_EQ(out.screen.cursor_end, s.machine.cursor_end);
}

}  // namespace
}  // namespace calc_test
