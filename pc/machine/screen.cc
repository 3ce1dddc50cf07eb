/*
 * Turns a VideoView, which only refers to cells held elsewhere, into a Screen that owns its bytes,
 * and back again. Of() builds a new copy through Assign(), while View() lends the stored cells out
 * without copying them. RowText() and RowAttrs() read one row of that copy as text, a glyph or two
 * hex digits for each cell.
 */
#include "pc/machine/screen.h"

#include "pc/cp437.h"

namespace pc::machine {

Screen Screen::Of(const VideoView& view) {
  Screen s;
  s.Assign(view);
  return s;
}

void Screen::Assign(const VideoView& view) {
  mode = view.mode;
  rows = view.rows;
  columns = view.columns;
  cells.assign(view.cells.begin(), view.cells.end());
  cursor_col = view.cursor_col;
  cursor_row = view.cursor_row;
  cursor_start = view.cursor_start;
  cursor_end = view.cursor_end;
  cursor_visible = view.cursor_visible;
}

VideoView Screen::View() const {
  VideoView view;
  view.mode = mode;
  view.rows = rows;
  view.columns = columns;
  view.cells = cells;
  view.cursor_col = cursor_col;
  view.cursor_row = cursor_row;
  view.cursor_start = cursor_start;
  view.cursor_end = cursor_end;
  view.cursor_visible = cursor_visible;
  return view;
}

std::string Screen::RowText(int row) const {
  std::string text;
  text.reserve(static_cast<size_t>(columns) * 3);  // a glyph is at most 3 bytes of UTF-8
  for (int col = 0; col < columns; ++col) pc::cp437::AppendUtf8(text, Char(col, row));
  return text;
}

std::string Screen::RowAttrs(int row) const {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(columns) * 2, '0');
  for (int col = 0; col < columns; ++col) {
    const uint8_t attr = Attr(col, row);
    // High nibble (background) first: attribute 1Fh in column 2 puts '1' at index 4 and 'F' at
    // index 5.
    text[static_cast<size_t>(col) * 2] = kHex[attr >> 4];
    text[static_cast<size_t>(col) * 2 + 1] = kHex[attr & 0xF];
  }
  return text;
}

}  // namespace pc::machine
