// Console fonts in the PC Screen Font format (versions 1 and 2, plain or
// gzip-compressed), as Linux consoles load them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace picture {

struct PsfFont {
  int width = 0;   // pixels
  int height = 0;  // scan lines
  int glyph_count = 0;
  int bytes_per_line = 0;
  std::vector<uint8_t> bitmaps;                // glyph after glyph, line after line, bit 7 leftmost
  std::unordered_map<char32_t, int> glyph_of;  // code point -> glyph number
  std::vector<char32_t> first_code_point;      // a glyph's first listed code point, or 0

  std::optional<int> GlyphOf(char32_t code_point) const;
  // The glyph made for `code_point`, not one that stands in for it.
  std::optional<int> OwnGlyphOf(char32_t code_point) const;
  // Whether pixel (x, y) of `glyph` is set.
  bool Pixel(int glyph, int x, int y) const;
};

struct PsfLoad {
  bool ok = false;
  std::string error;
  PsfFont font;
};

// Reads a font from its file's bytes. A font without a Unicode table is
// taken to be in code page 437 order.
PsfLoad ParsePsf(std::span<const uint8_t> bytes);
PsfLoad LoadPsf(const std::string& path);

// Undoes gzip compression; bytes that are not gzip come back unchanged.
// Nothing for damaged data, or data that unpacks to more than a font could
// hold (4 MiB).
std::optional<std::vector<uint8_t>> Gunzip(std::span<const uint8_t> bytes);

}  // namespace picture
