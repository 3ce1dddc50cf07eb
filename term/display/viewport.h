// Which part of the PC's screen a terminal shows, and where: the terminal is
// a window onto the PC's 80 x 25 cells.
//
// Along each axis (columns, rows) on its own: a terminal at least as large as
// the PC's screen shows all of it at a fixed offset (the region of the host's
// pane it was started over), with the host's own cells around it. A smaller
// terminal shows a band of consecutive columns or rows that follows what the
// program asks the person to look at:
//
//   1. the cursor, whenever it shows, is always in the band;
//   2. then as much as fits of what the program drew last (the cells the
//      newest frame changed and that now hold something: not blank and not
//      the host's screen as it was);
//   3. then as much as fits of everything the program has drawn;
//   4. and among equally good places the band stays, or moves least.
//
// For rows the terminal's last row may show the PC's bottom row (row 25)
// instead, below a band one row shorter, when that shows more of 2 and 3: a
// program's status line stays in view wherever its other lines are (the
// calculator's key hint under its box, wherever F5 moves the box). That
// status line is read as a line: it never pulls the band of columns, which
// shows the part of it under the rest.
//
// Nothing here draws; the display asks where each cell goes.
#pragma once

#include <optional>
#include <vector>

#include "pc/machine/screen.h"

namespace term {

// What one frame asks to be looked at, along one axis, line by line.
struct Attention {
  std::optional<int> cursor;  // the cursor's line, when it shows
  std::vector<int> latest;    // per line: cells the newest frame drew
  std::vector<int> drawn;     // per line: cells that hold what the program drew
};

struct FrameAttention {
  Attention columns;
  Attention rows;
};

// What the newest frame `latest` asks to be looked at, against the screen the
// program started on (`start`, the host's) and the frame shown before it.
FrameAttention AttentionOf(const pc::machine::Screen& start, const pc::machine::Screen& previous,
                           const pc::machine::Screen& latest);

// One axis of the window.
class Axis {
 public:
  Axis() = default;
  // `terminal` lines show `screen` lines. A terminal at least as large shows
  // them from terminal line `origin` on (kept within the terminal); a
  // smaller one starts with screen line 0 at its top. `may_pin_last`: the
  // last terminal line may show the last screen line (rows only).
  Axis(int terminal, int screen, int origin, bool may_pin_last);

  // The screen line at terminal line `t`: in [0, screen) a line of the PC's
  // screen; outside it (only in a larger terminal) the host's line that far
  // from the PC's screen.
  int At(int t) const;
  // The terminal line that shows screen line `s`, if one does.
  std::optional<int> TerminalOf(int s) const;
  // Moves the band as the attention asks (nothing to do in a larger terminal).
  void Follow(const Attention& attention);
  // Back to the placement the run started with.
  void Reset();

  int terminal() const { return terminal_; }
  int screen() const { return screen_; }
  bool windowed() const { return terminal_ < screen_; }
  int band_start() const { return start_; }
  bool pinned() const { return pinned_; }
  // The offset of the PC's screen on the host's pane along this axis.
  int origin() const { return windowed() ? 0 : origin_; }

 private:
  int AtWith(int t, int start, bool pinned) const;

  int terminal_ = 0;
  int screen_ = 0;
  int origin_ = 0;
  bool may_pin_ = false;
  int start_ = 0;
  bool pinned_ = false;
};

}  // namespace term
