#include "pc/machine/screen.h"

#include "pc/cp437.h"

namespace pc::machine {

Screen Screen::Of(const VideoView& view) {
  Screen s;
  s.mode = view.mode;
  s.rows = view.rows;
  s.columns = view.columns;
  s.cells.assign(view.cells.begin(), view.cells.end());
  s.cursor_col = view.cursor_col;
  s.cursor_row = view.cursor_row;
  s.cursor_start = view.cursor_start;
  s.cursor_end = view.cursor_end;
  s.cursor_visible = view.cursor_visible;
  return s;
}

std::string Screen::RowText(int row) const {
  std::string text;
  for (int col = 0; col < columns; ++col) pc::cp437::AppendUtf8(text, Char(col, row));
  return text;
}

std::string Screen::RowAttrs(int row) const {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int col = 0; col < columns; ++col) {
    text.push_back(kHex[Attr(col, row) >> 4]);
    text.push_back(kHex[Attr(col, row) & 0xF]);
  }
  return text;
}

}  // namespace pc::machine
