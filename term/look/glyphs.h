// How a PC text cell looks on a terminal: the glyph of its character byte
// and the colours and attributes of its attribute byte.
#pragma once

#include <cstdint>

namespace term {

// The terminal's colour number (ANSI order: red is 1, blue is 4) of a PC
// colour 0..15. The PC keeps blue in bit 0 and red in bit 2, ANSI the other
// way round; the bright bit 3 stays.
constexpr int AnsiColour(int pc_colour) {
  return (pc_colour & 0x0A) | ((pc_colour & 1) << 2) | ((pc_colour & 4) >> 2);
}

struct CellStyle {
  int fg = 7;  // terminal colour number
  int bg = 0;
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;

  bool operator==(const CellStyle&) const = default;
};

// `colours` is how many colours the terminal has (8, 16, 256...). On an
// 8-colour terminal a bright foreground is shown as bold. `monochrome` is
// video mode 7, whose attributes mean underline, intensity and reverse.
CellStyle StyleFor(uint8_t attr, int colours, bool monochrome);

// What to show for a byte where the locale cannot show its glyph: a
// character of the terminal's line-drawing set (`acs`, given by its ACS
// letter, such as 'q' for a horizontal line) or a plain ASCII character.
struct NarrowGlyph {
  char ch = ' ';
  bool acs = false;

  bool operator==(const NarrowGlyph&) const = default;
};
NarrowGlyph NarrowGlyphFor(uint8_t ch);

// A plain ASCII character for a letter of the line-drawing set, for a
// terminal without that set: '+' for corners and crossings, '-' and '|' for
// lines, and so on.
char AcsFallback(char letter);

}  // namespace term
