// The font as a plain table of glyphs, kept apart from the font files so
// that a build without zlib (the page) can read it.
#include <algorithm>

#include "picture/code_page_font.h"

namespace picture {

std::vector<uint8_t> CodePageFont::GlyphTable() const {
  std::vector<uint8_t> table;
  table.reserve(kTableBytes);
  for (const Glyph& glyph : glyphs_) table.insert(table.end(), glyph.begin(), glyph.end());
  return table;
}

std::optional<CodePageFont> CodePageFont::FromGlyphTable(std::span<const uint8_t> table) {
  if (table.size() != kTableBytes) return std::nullopt;
  CodePageFont font;
  for (size_t ch = 0; ch < font.glyphs_.size(); ++ch) {
    std::copy_n(table.begin() + static_cast<ptrdiff_t>(ch * kHeight), kHeight,
                font.glyphs_[ch].begin());
  }
  return font;
}

}  // namespace picture
