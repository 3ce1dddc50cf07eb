// The terminal as a window onto the PC's screen, end to end: terminals
// smaller than 80 x 25 follow the calculator wherever it goes, a larger one
// keeps the host's own cells around the PC's screen, and a terminal without
// an alternate screen gets the host's screen back in place.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "term/host/host_pane.h"
#include "tests/term/tmux_fixture.h"

namespace term_test {
namespace {

// Where the calculator's box stands in the pane: its top-left corner, if the
// whole box (22 x 19 cells) is there.
struct Box {
  bool whole = false;
  int col = -1;
  int row = -1;
};

Box FindBox(const Rows& pane) {
  Box box;
  for (size_t row = 0; row < pane.size(); ++row) {
    for (int col = 0; col + 22 <= 80; ++col) {
      if (Cells(pane[row], col, 1) != "╔") continue;
      box.col = col;
      box.row = static_cast<int>(row);
      box.whole = Cells(pane[row], col + 21, 1) == "╗" && row + 18 < pane.size() &&
                  Cells(pane[row + 18], col, 22) == "╚════════════════════╝";
      for (size_t r = row + 1; box.whole && r < row + 18; ++r) {
        box.whole = Cells(pane[r], col, 1) == "║" && Cells(pane[r], col + 21, 1) == "║";
      }
      return box;
    }
  }
  return box;
}

// A row's text from terminal column `col` on, wide characters taking two
// columns and combining marks none, without blanks at its end (tmux counts
// a cell that a row's shift moved a blank into as written, though it looks
// as it did).
std::string FromColumn(const std::string& row, int col) {
  size_t at = 0;
  for (int c = 0; at < row.size() && c < col;) {
    size_t length = 1;
    c += term::CellWidth(term::CodePointAt(row, at, length));
    at += length;
  }
  std::string rest = row.substr(at);
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  return rest;
}

bool HintShown(const Rows& pane) {
  for (const std::string& row : pane) {
    if (row.find(kStatusHint) != std::string::npos ||
        row.find("↑↓→← to move Calculator. <Enter> to accept.") != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST_F(TmuxTest, CalcIsWhollyUsableInTerminalsOf24And23Rows) {
  struct Step {
    const char* keys;  // tmux keys
    int box_col;       // where the box's left edge must be, 0-based
    const char* display;
  };
  const Step kSteps[] = {
      {"7 '*' 6 Enter", 27, "42.00"},
      {"F5", 27, nullptr},
      {"Up Up Up Up Up Up", 27, nullptr},  // to the top limit
      {"Left Left Left Left Left Left Left Left Left Left Left Left Left Left Left Left Left "
       "Left Left Left Left Left Left Left Left Left Left Left Left Left",
       0, nullptr},
      {"Down Down Down Down Down Down", 0, nullptr},  // to the bottom limit
      {"Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right "
       "Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right "
       "Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right "
       "Right Right Right Right Right Right Right Right Right Right Right Right Right Right",
       58, nullptr},
      {"Up Up Up", 58, nullptr},
      {"Enter", 58, nullptr},
  };
  for (const int rows : {24, 23}) {
    SCOPED_TRACE(rows);
    TmuxSession& t = Start(80, rows);
    t.Type("clear; seq 1 40; " + kCalc + " /QX; echo rc=$?", true);
    ASSERT_TRUE(t.WaitFor([](const Rows& p) { return FindBox(p).whole && HintShown(p); }))
        << t.PaneText();
    for (const Step& step : kSteps) {
      SCOPED_TRACE(step.keys);
      t.Press(step.keys);
      const bool shown = t.WaitFor([&step](const Rows& p) {
        const Box box = FindBox(p);
        return box.whole && box.col == step.box_col && HintShown(p) &&
               (step.display == nullptr ||
                p[static_cast<size_t>(box.row) + 2].find(step.display) != std::string::npos);
      });
      EXPECT_TRUE(shown) << t.PaneText();
    }
    t.Press("Escape");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(FindBox(t.Pane()).row, -1);
  }
}

TEST_F(TmuxTest, CalcInALargePaneLeavesEveryOtherCellToTheHost) {
  TmuxSession& t = Start(120, 40);
  // 30 numbered lines across the whole width, in colour; every other one
  // has wide characters and a letter with a combining accent where the
  // calculator's box stands and moves.
  t.Type(
      "clear; for i in $(seq 1 30); do c=$((i % 7 + 31)); printf '\\033[%dm%03d' $c $i; "
      "if [ $((i % 2)) = 1 ]; then printf '.%.0s' $(seq 4 29); printf '漢字かなe\\314\\201'; "
      "printf '.%.0s' $(seq 39 119); else printf '.%.0s' $(seq 4 119); fi; "
      "printf '\\033[0m\\n'; done",
      true);
  ASSERT_TRUE(t.WaitForText("030...."));
  const Rows before = t.Pane(true);
  const Rows before_text = t.Pane();
  t.Type(kCalc + " /QX; echo rc=$?", true);
  // The PC's screen is the region of the pane whose last row is the cursor's
  // (row 31): rows 7 to 31, columns 0 to 79. Every cell outside it, and in
  // it every row the box does not stand on, shows the host's own cells:
  // the wide characters and the accent too, wherever the box has been.
  const auto host_cells_shown = [&](const Rows& pane, const Rows& coloured) {
    const Box box = FindBox(pane);
    for (size_t row = 0; row < 40; ++row) {
      if (row == 30 || row == 31) continue;  // the command line; the hint
      const bool region = row >= 7 && row <= 31;
      const bool boxed =
          box.whole && static_cast<int>(row) >= box.row && static_cast<int>(row) < box.row + 19;
      if (!region && coloured[row] != before[row]) return false;
      if (region && !boxed && FromColumn(coloured[row], 0) != FromColumn(before[row], 0)) {
        return false;
      }
      if (region && FromColumn(pane[row], 80) != FromColumn(before_text[row], 80)) return false;
    }
    return true;
  };
  for (const char* keys : {"", "7 '*' 6 Enter", "F5", "Right Right Down", "Up Up", "Down Down",
                           "Left Left Up", "Enter"}) {
    SCOPED_TRACE(keys);
    if (*keys != 0) t.Press(keys);
    ASSERT_TRUE(t.WaitFor([](const Rows& p) { return FindBox(p).whole && HintShown(p); }))
        << t.PaneText();
    // The keys may still be on their way: the pane is looked at once it
    // shows what they do.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Rows pane = t.Pane();
    EXPECT_TRUE(host_cells_shown(pane, t.Pane(true))) << t.PaneText();
    // The calculator pops up inside the region, the hint on its last row.
    EXPECT_GE(FindBox(pane).row, 7);
    EXPECT_NE(pane[31].find("Calculator."), std::string::npos) << pane[31];
  }
  t.Press("Escape");
  EXPECT_EQ(ExitCode(), 0);
  const Rows after = t.Pane(true);
  for (size_t row = 0; row < 30; ++row) EXPECT_EQ(after[row], before[row]) << row;
}

TEST_F(TmuxTest, WithoutAnAlternateScreenTheHostsScreenComesBackInPlace) {
  TmuxSession& t = Start();
  t.Type("clear; echo first host line; echo second host line", true);
  ASSERT_TRUE(t.WaitForText("second host line"));
  t.Type("TERM=vt100 " + kCalc + " /QX; echo rc=$?");
  ASSERT_TRUE(t.WaitForText("/QX; echo rc=$?"));  // the shell has echoed it
  const Rows before = t.Pane();
  t.Press("Enter");
  ASSERT_TRUE(t.WaitFor([](const Rows& p) { return FindBox(p).whole; })) << t.PaneText();
  t.Type("12+");
  ASSERT_TRUE(t.WaitForText("12.00"));
  t.Press("Escape");
  EXPECT_EQ(ExitCode(), 0);
  const Rows after = t.Pane();
  for (int row = 0; row < 3; ++row) EXPECT_EQ(after[row], before[row]) << row;
  // The shell went on where its cursor was, under the command line. (A row
  // erased from the middle keeps, for tmux, the width it was drawn to: only
  // blanks count.)
  EXPECT_EQ(after[3], "rc=0");
  for (size_t row = 5; row < after.size(); ++row) {
    EXPECT_EQ(after[row].find_first_not_of(' '), std::string::npos) << row << ": " << after[row];
  }
}

// The desk accessory: the key binding opens the calculator in a popup over
// the pane, seen through a client of the server in another tmux's pane.
TEST_F(TmuxTest, ThePopupOpensTheCalculatorOverThePaneAndLeavesItAsItWas) {
  TmuxSession inner(80, 25, "C.UTF-8", folder_);
  ASSERT_TRUE(inner.ok());
  inner.Tmux("set -g status on");  // the pane is 80 x 24 under the status line
  inner.Tmux("set-environment -g QUILLA_CALC " + ShellQuote(folder_ + "/calc"));
  inner.Tmux("bind-key C run-shell -b " +
             ShellQuote("sh " SCRIPTS_DIR "/tmux-calc-popup '#{client_name}' '#{pane_id}'"));
  inner.Type("clear; seq 1 30", true);
  ASSERT_TRUE(inner.WaitForText("30"));

  TmuxSession& outer = Start(80, 25);
  outer.Type("clear; TERM=tmux-256color exec tmux -u -L " + inner.socket() + " attach -t e2e",
             true);
  ASSERT_TRUE(outer.WaitFor([](const Rows& p) {
    return p.size() == 25 && p[24].find("[e2e]") == 0;
  })) << outer.PaneText();
  ASSERT_TRUE(outer.WaitFor([](const Rows& p) { return HasRow(p, "30"); }));
  const Rows before = outer.Pane();

  outer.Press("C-b C");
  ASSERT_TRUE(outer.WaitFor([](const Rows& p) { return FindBox(p).whole && HintShown(p); }))
      << outer.PaneText();
  const Rows popup = outer.Pane();
  // The calculator over the pane's own lines, the pane's last row its hint,
  // the status line below it.
  EXPECT_EQ(Cells(popup[0], 0, 2), "8 ");
  EXPECT_EQ(FindBox(popup).col, 27);
  EXPECT_NE(popup[23].find(kStatusHint), std::string::npos) << popup[23];
  EXPECT_EQ(popup[24].find("[e2e]"), 0u);
  outer.Type("6*7=");
  EXPECT_TRUE(outer.WaitForText("42.00")) << outer.PaneText();

  outer.Press("Escape");
  // The client draws the pane again (spaces and all: the same to the eye)
  // once the popup has gone.
  const auto trimmed = [](std::string row) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
  };
  const auto as_before = [&](const Rows& p) {
    if (p.size() < 24) return false;
    for (size_t row = 0; row < 24; ++row) {
      if (trimmed(p[row]) != trimmed(before[row])) return false;
    }
    return true;
  };
  outer.WaitFor(as_before);
  const Rows after = outer.Pane();
  ASSERT_GE(after.size(), 24u);
  for (size_t row = 0; row < 24; ++row) EXPECT_EQ(trimmed(after[row]), trimmed(before[row])) << row;
}

}  // namespace
}  // namespace term_test
