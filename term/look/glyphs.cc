#include "term/look/glyphs.h"

#include <string_view>

namespace term {
namespace {

// One character for each byte 00h..FFh: the plain ASCII look-alike, or, where
// the same column of kIsAcs has an 'A', the ACS letter of a line-drawing glyph.
constexpr std::string_view kNarrow =
    " oov`++~#o#oodd*><|!PS_|-.+,L-^v"   // 00h: smileys, suits, notes, arrows
    " !\"#$%&'()*+,-./0123456789:;<=>?"  // 20h
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"  // 40h
    "`abcdefghijklmnopqrstuvwxyz{|}~^"   // 60h, 7Fh the house
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 80h: accented letters, currency
    "aiounNao?--24!<>aaaxuuukkuxkjjjk"   // A0h, then shades and box pieces
    "mvwtqnttmlvwtqnvvwwmmllnnjl00000"   // C0h: box pieces, blocks
    "aBGpSsuTFOd8fenn=gzy()/~f~.vn2# ";  // E0h: Greek, maths, FFh blank
constexpr std::string_view kIsAcs =
    "    A  A                AAAA    "   // 00h
    "                                "   // 20h
    "                                "   // 40h
    "                                "   // 60h
    "                                "   // 80h
    "                AAAAAAAAAAAAAAAA"   // A0h
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"   // C0h
    "                 AAA    AA      ";  // E0h
static_assert(kNarrow.size() == 256);
static_assert(kIsAcs.size() == 256);

}  // namespace

CellStyle StyleFor(uint8_t attr, int colours, bool monochrome) {
  CellStyle style;
  style.blink = (attr & 0x80) != 0;
  if (monochrome) {
    // Mode 7: 07h normal, 0Fh intense, 01h underlined, 70h reverse, 00h/08h
    // and 80h/88h invisible.
    const int fg = attr & 0x07;
    const int bg = (attr >> 4) & 0x07;
    style.fg = 7;
    style.bg = 0;
    if (fg == 0 && bg == 7) {
      style.reverse = true;
    } else if (fg == 0 && bg == 0) {
      style.fg = 0;
    } else if (fg == 1) {
      style.underline = true;
    }
    if (attr & 0x08) {
      if (colours >= 16 && !style.reverse) {
        style.fg = style.fg == 0 ? 8 : 15;
      } else {
        style.bold = true;
      }
    }
    return style;
  }
  const int fg = attr & 0x0F;
  style.bg = AnsiColour((attr >> 4) & 0x07);
  if (colours >= 16) {
    style.fg = AnsiColour(fg);
  } else {
    style.fg = AnsiColour(fg & 0x07);
    style.bold = (fg & 0x08) != 0;
  }
  return style;
}

NarrowGlyph NarrowGlyphFor(uint8_t ch) {
  return NarrowGlyph{kNarrow[ch], kIsAcs[ch] == 'A'};
}

char AcsFallback(char letter) {
  switch (letter) {
    case 'q':
      return '-';
    case 'x':
      return '|';
    case 'l':
    case 'm':
    case 'k':
    case 'j':
    case 't':
    case 'u':
    case 'v':
    case 'w':
    case 'n':
    case '`':
      return '+';
    case 'a':
      return ':';
    case '0':
    case 'h':
    case 'i':
      return '#';
    case 'f':
      return '\'';
    case 'g':
      return '#';
    case '~':
      return 'o';
    case ',':
    case 'y':
      return '<';
    case '+':
    case 'z':
      return '>';
    case '.':
      return 'v';
    case '-':
      return '^';
    case '{':
      return '*';
    case '|':
      return '!';
    case '}':
      return 'f';
    default:
      return letter;
  }
}

}  // namespace term
