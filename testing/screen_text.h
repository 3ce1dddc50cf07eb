// A screen's cells as text, for tests to compare with what they expect: a
// row's characters, and a region as a golden text of glyphs or of
// attributes, one line a row, which a failing test shows as a picture.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "sim/scripted_devices.h"

namespace testlib {

// The characters of `row` from column `first` to `last` (1-based,
// inclusive), as code page 437 bytes.
std::string Chars(const sim::Screen& screen, int row, int first, int last);
// Their attributes, a byte each.
std::string Attrs(const sim::Screen& screen, int row, int first, int last);

// A rectangle of cells, 1-based and inclusive.
struct Region {
  int left = 1;
  int top = 1;
  int right = 80;
  int bottom = 25;
};

// The region's glyphs in UTF-8, each row a line ended by '\n'.
std::string Glyphs(const sim::Screen& screen, const Region& region);

// The region's attributes, each row a line ended by '\n', a cell as the
// character its attribute has in `legend` ('?' for one the legend lacks).
struct AttrName {
  uint8_t attr = 0;
  char shown = ' ';
};
std::string AttrPicture(const sim::Screen& screen, const Region& region,
                        std::initializer_list<AttrName> legend);

// Where the calculator's frame has its top-left corner on a screen of 80
// columns (cell and attribute bytes): the first double-line corner in rows
// 1 to 24, columns 1 to 59, which is where the calculator can stand.
struct Place {
  int column = 0;  // 1-based
  int row = 0;
};
std::optional<Place> FindCalculator(std::span<const uint8_t> cells);

}  // namespace testlib
