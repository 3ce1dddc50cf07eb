// A copy of what the screen shows at one moment: the adapter's cells and the
// cursor, kept after the machine has moved on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine/devices.h"

namespace pc::machine {

struct Screen {
  uint8_t mode = 3;
  int rows = 25;
  int columns = 80;
  std::vector<uint8_t> cells;  // character then attribute, row after row
  int cursor_col = 0;          // 0-based
  int cursor_row = 0;
  uint8_t cursor_start = 6;
  uint8_t cursor_end = 7;
  bool cursor_visible = true;

  static Screen Of(const VideoView& view);
  // Takes the view's content, keeping this screen's storage.
  void Assign(const VideoView& view);
  // A view of this screen (valid while it lives and is not changed).
  VideoView View() const;
  bool operator==(const Screen&) const = default;

  uint8_t Char(int col, int row) const {
    return cells[static_cast<size_t>((row * columns + col) * 2)];
  }
  uint8_t Attr(int col, int row) const {
    return cells[static_cast<size_t>((row * columns + col) * 2 + 1)];
  }
  // One row as UTF-8 glyphs, and its attributes as two hex digits a cell; 0-based.
  std::string RowText(int row) const;
  std::string RowAttrs(int row) const;
};

}  // namespace pc::machine
