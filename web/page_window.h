// The part of the PC's screen the page shows where the whole screen would
// be too small to read (a phone in portrait): a window of whole cells that
// follows what the program asks the person to look at, as a terminal
// smaller than the PC's screen does (term/display/viewport.h): the cursor,
// then what the program drew last, then all it drew; its last row may show
// the PC's last row, the calculator's key hint, under a band of the rest.
#pragma once

#include "pc/machine/screen.h"
#include "term/display/viewport.h"

namespace web {

class PageWindow {
 public:
  // `start`: the screen the program pops up over (no cells: a blank one),
  // which draws nothing the window need follow.
  explicit PageWindow(pc::machine::Screen start) : start_(std::move(start)) {}

  // The window's size in cells; one as large as the screen shows all of it.
  void Resize(int columns, int rows);
  // The program presented `latest`.
  void Follow(const pc::machine::Screen& latest);

  // The first of the PC's columns and rows shown; `pinned`: the window's
  // last row shows the PC's last row, below the band from first_row() on.
  int first_column() const { return columns_.windowed() ? columns_.band_start() : 0; }
  int first_row() const { return rows_.windowed() ? rows_.band_start() : 0; }
  bool pinned() const { return rows_.windowed() && rows_.pinned(); }

 private:
  void Place();

  pc::machine::Screen start_;
  pc::machine::Screen latest_;
  bool presented_ = false;
  int columns_wanted_ = 80;
  int rows_wanted_ = 25;
  term::Axis columns_{80, 80, 0, false};
  term::Axis rows_{25, 25, 0, true};
};

}  // namespace web
