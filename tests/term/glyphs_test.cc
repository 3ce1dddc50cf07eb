#include "term/look/glyphs.h"

#include <gtest/gtest.h>

#include "pc/cp437.h"

namespace term {
namespace {

TEST(Colours, PcToAnsiSwapsRedAndBlue) {
  // PC order: black blue green cyan red magenta brown grey, then bright.
  const int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiColour(pc), kAnsi[pc]) << pc;
}

struct StyleCase {
  uint8_t attr;
  int colours;
  bool mono;
  CellStyle style;
};

TEST(Colours, AttributeToStyle) {
  const StyleCase kCases[] = {
      {0x07, 16, false, {7, 0, false, false, false, false}},
      {0x1E, 16, false, {11, 4, false, false, false, false}},  // yellow on blue
      {0x1E, 8, false, {3, 4, true, false, false, false}},     // bright as bold
      {0x4F, 8, false, {7, 1, true, false, false, false}},     // white on red
      {0x8A, 16, false, {10, 0, false, true, false, false}},   // blink bit
      {0xF0, 16, false, {0, 7, false, true, false, false}},    // blink, grey background
      {0x70, 16, true, {7, 0, false, false, false, true}},     // mono reverse
      {0x01, 16, true, {7, 0, false, false, true, false}},     // mono underline
      {0x0F, 8, true, {7, 0, true, false, false, false}},      // mono intense
      {0x00, 16, true, {0, 0, false, false, false, false}},    // mono invisible
  };
  for (const StyleCase& c : kCases) {
    EXPECT_EQ(StyleFor(c.attr, c.colours, c.mono), c.style) << std::hex << int{c.attr};
  }
}

TEST(Glyphs, EveryByteHasAPrintableGlyph) {
  for (int ch = 0; ch < 256; ++ch) {
    const char32_t cp = pc::cp437::ToUnicode(static_cast<uint8_t>(ch));
    EXPECT_GE(cp, U' ') << ch;  // no control code reaches the terminal
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << ch;
    const NarrowGlyph g = NarrowGlyphFor(static_cast<uint8_t>(ch));
    EXPECT_GE(static_cast<unsigned char>(g.ch), 0x20u) << ch;
    EXPECT_LT(static_cast<unsigned char>(g.ch), 0x7Fu) << ch;
  }
}

TEST(Glyphs, NarrowLocaleUsesLineDrawingForBoxes) {
  struct Case {
    uint8_t ch;
    NarrowGlyph glyph;
  };
  const Case kCases[] = {
      {0xC9, {'l', true}},                         // double top-left corner
      {0xBB, {'k', true}},                         // double top-right
      {0xC8, {'m', true}},                         // double bottom-left
      {0xBC, {'j', true}},                         // double bottom-right
      {0xCD, {'q', true}},                         // double horizontal
      {0xBA, {'x', true}},                         // double vertical
      {0xDA, {'l', true}},                         // single top-left
      {0xC4, {'q', true}},                         // single horizontal
      {0xB3, {'x', true}},                         // single vertical
      {0xC5, {'n', true}},                         // cross
      {0xDB, {'0', true}},                         // full block
      {0xB1, {'a', true}},                         // shade
      {'A', {'A', false}},  {0x82, {'e', false}},  // e acute
      {0x00, {' ', false}},
  };
  for (const Case& c : kCases) EXPECT_EQ(NarrowGlyphFor(c.ch), c.glyph) << std::hex << int{c.ch};
}

}  // namespace
}  // namespace term
