// The 256 glyphs of the text screen, taken from console fonts through the
// code page 437 table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "picture/psf_font.h"

namespace picture {

class CodePageFont {
 public:
  static constexpr int kWidth = 8;
  static constexpr int kHeight = 16;
  // One byte a scan line, bit 7 the leftmost pixel.
  using Glyph = std::array<uint8_t, kHeight>;

  // Each byte gets the glyph of its code point from the first font that
  // has one made for it; failing that, the first font's glyph for a close
  // shape (the solid triangles for the pointers); failing that, the first
  // approximation a font offers; and failing all, a hollow box. Fonts
  // other than 8 x 16 are passed over.
  static CodePageFont From(std::span<const PsfFont> fonts);

  // The glyphs as one table, as the page gets them: 16 bytes a glyph, from
  // byte 00h to FFh.
  static constexpr size_t kTableBytes = 256 * kHeight;
  std::vector<uint8_t> GlyphTable() const;
  // The font of such a table; nothing when it is not kTableBytes long.
  static std::optional<CodePageFont> FromGlyphTable(std::span<const uint8_t> table);

  const Glyph& glyph(uint8_t ch) const { return glyphs_[ch]; }
  bool Pixel(uint8_t ch, int x, int y) const { return (glyphs_[ch][y] & (0x80 >> x)) != 0; }
  // The bytes that got the hollow box.
  const std::vector<uint8_t>& missing() const { return missing_; }

 private:
  std::array<Glyph, 256> glyphs_{};
  std::vector<uint8_t> missing_;
};

// The folder the console fonts are read from: $QA_CONSOLE_FONTS, else
// console-setup's /usr/share/consolefonts.
std::string ConsoleFontFolder();

// The VGA-style font of console-setup (Uni2-VGA16), with FullGreek-VGA16 for
// what Uni2 lacks or only approximates (faces, notes, half blocks, double
// lines).
struct FontLoad {
  bool ok = false;
  std::string error;
  CodePageFont font;
};
FontLoad LoadVgaFont(const std::string& folder = ConsoleFontFolder());

}  // namespace picture
