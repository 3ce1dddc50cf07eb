/*
 * Checks the code page table in both directions, from a byte to its glyph and from a code point
 * back to the byte.
 */
#include "pc/cp437.h"

#include <gtest/gtest.h>

namespace pc::cp437 {
namespace {

TEST(Cp437, EveryByteHasAPrintableGlyph) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  for (const Case c : {Case{0x00, " "}, Case{0x01, "☺"}, Case{0x18, "↑"}, Case{0x1B, "←"},
                       Case{0x41, "A"}, Case{0x7F, "⌂"}, Case{0xB3, "│"}, Case{0xC9, "╔"},
                       Case{0xCD, "═"}, Case{0xDB, "█"}, Case{0xE1, "ß"}, Case{0xFF, "\u00a0"}}) {
    std::string out;
    AppendUtf8(out, c.byte);
    EXPECT_EQ(out, c.utf8) << int{c.byte};
  }
  for (int b = 0; b < 256; ++b) EXPECT_GE(ToUnicode(static_cast<uint8_t>(b)), 0x20u) << b;
}

TEST(Cp437, GlyphsMapBackToTheirBytes) {
  for (int b = 1; b < 256; ++b) {
    // Bytes 00h and 20h both show a space, so the way back can name only one of them. The space is
    // checked on its own below and must give 20h.
    if (b == 0x20) continue;
    EXPECT_EQ(FromUnicode(ToUnicode(static_cast<uint8_t>(b))), b);
  }
  EXPECT_EQ(FromUnicode(U' '), 0x20);
  EXPECT_FALSE(FromUnicode(U'€').has_value());
}

}  // namespace
}  // namespace pc::cp437
