/*
 * Builds each screen cell by cell, the character first and then its attribute, so the result holds
 * rows * 160 bytes.
 */
#include "testing/screens.h"

namespace testlib {

std::vector<uint8_t> VariedHostScreen(int rows) {
  std::vector<uint8_t> cells;
  for (int i = 0; i < rows * 80; ++i) {
    // Characters run from 33 to 252, within a byte.
    uint8_t ch = static_cast<uint8_t>(33 + (i * 37) % 220);
    if (ch == kDoubleTopLeft) ch = 'x';
    cells.push_back(ch);
    cells.push_back(static_cast<uint8_t>((i * 13 + 5) % 256));
  }
  return cells;
}

std::vector<uint8_t> FilledScreen(uint8_t ch, uint8_t attr, int rows) {
  std::vector<uint8_t> cells;
  for (int i = 0; i < rows * 80; ++i) {
    cells.push_back(ch);
    cells.push_back(attr);
  }
  return cells;
}

}  // namespace testlib
