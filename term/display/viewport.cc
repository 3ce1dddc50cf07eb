/*
 * Chooses which part of a screen a smaller terminal shows, and maps lines between the two.
 * AttentionOf compares three screens and counts, for each row and column, the cells drawn since
 * the start and those that are new since the previous screen. An Axis handles one direction:
 * Follow scores the possible windows against those counts and keeps the best, and At and
 * TerminalOf then translate with the window it left.
 */
#include "term/display/viewport.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace term {
namespace {

// Cells with these characters never count as drawing, even when only their attribute changed, so
// erasing text draws no attention.
bool Blank(uint8_t ch) {
  return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

}  // namespace

FrameAttention AttentionOf(const pc::machine::Screen& start, const pc::machine::Screen& previous,
                           const pc::machine::Screen& latest) {
  FrameAttention a;
  const int columns = latest.columns;
  const int rows = latest.rows;
  a.columns.latest.assign(static_cast<size_t>(columns), 0);
  a.columns.drawn.assign(static_cast<size_t>(columns), 0);
  a.rows.latest.assign(static_cast<size_t>(rows), 0);
  a.rows.drawn.assign(static_cast<size_t>(rows), 0);
  // A screen of another size cannot be compared cell by cell. Without a comparable start each
  // non-blank cell counts as drawn, and without a comparable previous screen each drawn cell
  // counts as new.
  const auto comparable = [&latest](const pc::machine::Screen& other) {
    return other.columns == latest.columns && other.rows == latest.rows &&
           other.cells.size() == latest.cells.size();
  };
  const bool same_shape = comparable(start);
  const bool previous_shape = comparable(previous);
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      // Two bytes a cell, character then attribute: row 1, column 2 of 80 columns is at byte 164.
      const size_t i = static_cast<size_t>((row * columns + col) * 2);
      if (i + 1 >= latest.cells.size()) break;
      const uint8_t ch = latest.cells[i];
      const uint8_t attr = latest.cells[i + 1];
      if (Blank(ch)) continue;
      if (same_shape && start.cells[i] == ch && start.cells[i + 1] == attr) continue;
      // The status line, the last row, is read as a line: it pulls the
      // window up or down, never sideways.
      const bool sideways = row != rows - 1;
      const bool latest_cell =
          !(previous_shape && previous.cells[i] == ch && previous.cells[i + 1] == attr);
      ++a.rows.drawn[static_cast<size_t>(row)];
      if (latest_cell) ++a.rows.latest[static_cast<size_t>(row)];
      if (!sideways) continue;
      ++a.columns.drawn[static_cast<size_t>(col)];
      if (latest_cell) ++a.columns.latest[static_cast<size_t>(col)];
    }
  }
  if (latest.cursor_visible && latest.cursor_col >= 0 && latest.cursor_col < columns &&
      latest.cursor_row >= 0 && latest.cursor_row < rows) {
    a.columns.cursor = latest.cursor_col;
    a.rows.cursor = latest.cursor_row;
  }
  return a;
}

// The origin is clamped so that the screen fits: 100 terminal lines and 80 screen lines allow 0 to
// 20. Pinning needs two terminal lines, one for the pinned line and one for the window.
Axis::Axis(int terminal, int screen, int origin, bool may_pin_last)
    : terminal_(std::max(terminal, 1)),
      screen_(std::max(screen, 1)),
      origin_(std::clamp(origin, 0, std::max(0, terminal_ - screen_))),
      may_pin_(may_pin_last && terminal_ >= 2) {}

int Axis::AtWith(int t, int start, bool pinned) const {
  if (!windowed()) return t - origin_;
  if (pinned && t == terminal_ - 1) return screen_ - 1;
  return start + t;
}

int Axis::At(int t) const {
  return AtWith(t, start_, pinned_);
}

std::optional<int> Axis::TerminalOf(int s) const {
  if (s < 0 || s >= screen_) return std::nullopt;
  if (!windowed()) return s + origin_;
  if (pinned_ && s == screen_ - 1) return terminal_ - 1;
  const int band = terminal_ - (pinned_ ? 1 : 0);
  if (s >= start_ && s < start_ + band) return s - start_;
  return std::nullopt;
}

void Axis::Reset() {
  start_ = 0;
  pinned_ = false;
}

void Axis::Follow(const Attention& attention) {
  if (!windowed()) return;
  const auto count = [](const std::vector<int>& v, int line) {
    return line >= 0 && static_cast<size_t>(line) < v.size() ? v[static_cast<size_t>(line)] : 0;
  };
  // Scores are compared as a tuple: more of the newest drawing, more of all
  // the drawing, fewer terminal lines that change, no change of the pin,
  // the least movement.
  using Score = std::tuple<int, int, int, int, int>;
  std::optional<Score> best;
  int best_start = start_;
  bool best_pinned = pinned_;
  for (const bool pinned : {false, true}) {
    if (pinned && !may_pin_) continue;
    const int band = terminal_ - (pinned ? 1 : 0);
    const int last_start = (pinned ? screen_ - 1 : screen_) - band;
    for (int start = 0; start <= last_start; ++start) {
      int latest = 0;
      int drawn = 0;
      int changed = 0;
      bool shows_cursor = !attention.cursor.has_value();
      for (int t = 0; t < terminal_; ++t) {
        const int s = AtWith(t, start, pinned);
        latest += count(attention.latest, s);
        drawn += count(attention.drawn, s);
        // At still answers for the old window here, because start_ and pinned_ are set only after
        // the search.
        if (s != At(t)) ++changed;
        if (attention.cursor && s == *attention.cursor) shows_cursor = true;
      }
      // A window that hides the cursor is ruled out, however much drawing it shows.
      if (!shows_cursor) continue;
      // Larger is better, so costs are negated. With nothing drawn, the current window scores all
      // zeros and stays, provided it shows the cursor.
      const Score score{latest, drawn, -changed, pinned == pinned_ ? 0 : -1,
                        -std::abs(start - start_)};
      // The strict comparison leaves ties with the earlier candidate: unpinned before pinned, then
      // the lower start.
      if (!best || score > *best) {
        best = score;
        best_start = start;
        best_pinned = pinned;
      }
    }
  }
  start_ = best_start;
  pinned_ = best_pinned;
}

}  // namespace term
