/*
 * Turns screen cells into strings that tests can compare, and finds the calculator's frame in raw
 * cell bytes. Callers count rows and columns from 1, while sim::Screen counts from 0, so each
 * lookup subtracts one.
 */
#include "testing/screen_text.h"

#include "pc/cp437.h"
#include "testing/screens.h"

namespace testlib {

std::string Chars(const sim::Screen& screen, int row, int first, int last) {
  std::string text;
  for (int col = first; col <= last; ++col) {
    text.push_back(static_cast<char>(screen.Char(col - 1, row - 1)));
  }
  return text;
}

std::string Attrs(const sim::Screen& screen, int row, int first, int last) {
  std::string text;
  for (int col = first; col <= last; ++col) {
    text.push_back(static_cast<char>(screen.Attr(col - 1, row - 1)));
  }
  return text;
}

std::string Glyphs(const sim::Screen& screen, const Region& region) {
  std::string text;
  for (int row = region.top; row <= region.bottom; ++row) {
    for (int col = region.left; col <= region.right; ++col) {
      // A glyph outside ASCII takes several bytes in UTF-8, so a line's byte length can exceed the
      // region's width.
      pc::cp437::AppendUtf8(text, screen.Char(col - 1, row - 1));
    }
    text.push_back('\n');
  }
  return text;
}

std::string AttrPicture(const sim::Screen& screen, const Region& region,
                        std::initializer_list<AttrName> legend) {
  std::string text;
  for (int row = region.top; row <= region.bottom; ++row) {
    for (int col = region.left; col <= region.right; ++col) {
      char shown = '?';
      for (const AttrName& name : legend) {
        // The search does not stop at a match, so the last of duplicate legend entries wins.
        if (name.attr == screen.Attr(col - 1, row - 1)) shown = name.shown;
      }
      text.push_back(shown);
    }
    text.push_back('\n');
  }
  return text;
}

std::optional<Place> FindCalculator(std::span<const uint8_t> cells) {
  for (int row = 1; row <= 24; ++row) {
    for (int col = 1; col <= 59; ++col) {
      // Index of the cell's character byte: column 3, row 2 gives (80 + 2) * 2 = 164. The bounds
      // test below lets a short or empty span end in nullopt.
      const size_t at = static_cast<size_t>(((row - 1) * 80 + col - 1) * 2);
      if (at < cells.size() && cells[at] == kDoubleTopLeft) return Place{col, row};
    }
  }
  return std::nullopt;
}

}  // namespace testlib
