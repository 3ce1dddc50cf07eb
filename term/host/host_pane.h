// The host terminal's own cells, as they showed before the program started
// (what tmux capture-pane prints): characters in UTF-8, wide ones taking two
// cells, and the terminal's colours and attributes exactly. They are drawn
// again where the PC's screen leaves the terminal to the host, and they are
// what the PC's screen starts with, turned into code page 437 cells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/look/attributes.h"

namespace term {

// A terminal colour: -1 the terminal's default, 0..255 an indexed colour,
// kRgb | 0xRRGGBB a direct one.
inline constexpr int kDefaultColour = -1;
inline constexpr int kRgb = 0x1000000;

struct HostCell {
  using enum attribute::Flag;
  std::string text = " ";  // the character and any combining marks; empty: a wide one's right half
  bool wide = false;       // the character takes this cell and the next
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  uint8_t flags = 0;

  bool operator==(const HostCell&) const = default;
};

struct HostPane {
  int columns = 0;
  int rows = 0;
  std::vector<HostCell> cells;  // row after row

  // The cell at 0-based (col, row); nullptr outside the pane.
  const HostCell* At(int col, int row) const;
};

// The UTF-8 character at byte `at` of `text` (which must lie inside it):
// its code point, and in `length` how many bytes it took. A malformed or
// cut-off sequence is '?', one byte long.
char32_t CodePointAt(std::string_view text, size_t at, size_t& length);

// How many cells a character takes on a terminal: 0 for combining marks and
// other zero-width characters, 2 for East Asian wide and full-width ones, 1
// otherwise. The same in every locale.
int CellWidth(char32_t code_point);

// Turns what `tmux capture-pane -p -e` prints (lines of UTF-8 text with SGR
// sequences) into a pane of `columns` x `rows` cells. Other sequences take no
// cells; bytes that are not UTF-8 become '?'; what lies past the pane is
// dropped and what is missing is blank.
HostPane ParseTmuxPane(std::string_view capture, int columns, int rows);

// The 80 x 25 PC cells (character, attribute) of the pane's region from
// (origin_col, origin_row): characters in code page 437 ('?' where it has
// none; a wide character as two cells of stand-ins, so that the rest of the
// row keeps its place), colours the nearest PC attribute.
std::vector<uint8_t> PcCellsOf(const HostPane& pane, int origin_col, int origin_row);

// The nearest PC colour (0..15) to a terminal colour; `otherwise` for the
// terminal's default.
int PcColourOf(int colour, int otherwise);

// The nearest PC colour (0..15) to an RGB colour.
int NearestPcColour(int red, int green, int blue);

// The RGB of an xterm 256-colour index from 16 up.
void Xterm256Rgb(int index, int& red, int& green, int& blue);

}  // namespace term
