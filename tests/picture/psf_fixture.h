// Small console fonts made in memory, for tests of the font reader and of
// the code page table built from fonts.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace picture::testing {

using Lines = std::array<uint8_t, 16>;

// A glyph whose every scan line is `pattern`, so each glyph is known by it.
inline Lines Solid(uint8_t pattern) {
  Lines lines{};
  lines.fill(pattern);
  return lines;
}

inline void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Version 1, 8 x 16, 256 glyphs: glyph g is Solid(g) unless `glyphs` says
// otherwise. `table` gives each glyph's 16-bit entries (FFFE and sequences
// allowed); glyphs beyond it list nothing. No table at all without `with_table`.
inline std::vector<uint8_t> Psf1(const std::vector<std::pair<int, Lines>>& glyphs,
                                 const std::vector<std::vector<uint16_t>>& table,
                                 bool with_table = true) {
  std::vector<uint8_t> out = {0x36, 0x04, static_cast<uint8_t>(with_table ? 0x02 : 0x00), 16};
  std::vector<Lines> bitmaps(256);
  for (int g = 0; g < 256; ++g) bitmaps[static_cast<size_t>(g)] = Solid(static_cast<uint8_t>(g));
  for (const auto& [g, lines] : glyphs) bitmaps[static_cast<size_t>(g)] = lines;
  for (const Lines& lines : bitmaps) out.insert(out.end(), lines.begin(), lines.end());
  if (!with_table) return out;
  for (size_t g = 0; g < 256; ++g) {
    if (g < table.size()) {
      for (uint16_t entry : table[g]) Put16(out, entry);
    }
    Put16(out, 0xFFFF);
  }
  return out;
}

// Version 2 with `count` glyphs of `width` x `height`, glyph g filled with
// byte g; `table` is each glyph's UTF-8 text (FE for sequences allowed).
inline std::vector<uint8_t> Psf2(uint32_t width, uint32_t height, uint32_t count,
                                 const std::vector<std::string>& table) {
  const uint32_t glyph_size = (width + 7) / 8 * height;
  std::vector<uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
  Put32(out, 0);   // version
  Put32(out, 32);  // header size
  Put32(out, table.empty() ? 0 : 1);
  Put32(out, count);
  Put32(out, glyph_size);
  Put32(out, height);
  Put32(out, width);
  for (uint32_t g = 0; g < count; ++g) out.insert(out.end(), glyph_size, static_cast<uint8_t>(g));
  if (table.empty()) return out;
  for (uint32_t g = 0; g < count; ++g) {
    if (g < table.size()) out.insert(out.end(), table[g].begin(), table[g].end());
    out.push_back(0xFF);
  }
  return out;
}

inline std::vector<uint8_t> Gzip(const std::vector<uint8_t>& raw) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(raw.size())) + 32);
  stream.next_in = const_cast<Bytef*>(raw.data());
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace picture::testing
