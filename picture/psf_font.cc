/*
 * Reads console fonts into PsfFont. LoadPsf fetches the file and passes its bytes to ParsePsf,
 * which unpacks them if they are gzip, tells the two PSF versions apart by their first bytes,
 * checks the sizes and copies the bitmaps. The Unicode table, or code page 437 order where there
 * is none, then goes through Map, which fills the two lookups that GlyphOf and OwnGlyphOf answer
 * from. Failures come back as a PsfLoad with ok false and a message.
 */
#include "picture/psf_font.h"

#include <zlib.h>

#include "messages/printable.h"
#include "pc/cp437.h"
#include "picture/zlib_library.h"
#include "sim/input_file.h"

namespace picture {
namespace {

constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint8_t kPsf1Mode512 = 0x01;
constexpr uint8_t kPsf1ModeHasTable = 0x02;
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr uint16_t kPsf1GlyphEnd = 0xFFFF;
constexpr uint16_t kPsf1SequenceStart = 0xFFFE;
constexpr uint8_t kPsf2GlyphEnd = 0xFF;
// Console fonts are a few kilobytes; these bound a file that is not one.
constexpr size_t kMaxFontFileBytes = 1 << 20;
constexpr size_t kMaxUnpackedBytes = 4 << 20;
constexpr uint8_t kPsf2SequenceStart = 0xFE;

// The caller makes sure that four bytes exist from `at`. Bytes 20 00 00 00 give 32.
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

PsfLoad Fail(std::string message) {
  PsfLoad load;
  load.error = std::move(message);
  return load;
}

// The first code point a glyph is listed under wins, so a font's preferred
// glyph for a character is the one used.
void Map(PsfFont& font, char32_t code_point, int glyph) {
  font.glyph_of.try_emplace(code_point, glyph);
  // 0 marks a glyph with no code point yet. A glyph listed under A and then B is found for both by
  // GlyphOf, but only for A by OwnGlyphOf.
  char32_t& first = font.first_code_point[static_cast<size_t>(glyph)];
  if (first == 0) first = code_point;
}

void MapInCodePageOrder(PsfFont& font) {
  for (int ch = 0; ch < 256 && ch < font.glyph_count; ++ch) {
    Map(font, pc::cp437::ToUnicode(static_cast<uint8_t>(ch)), ch);
  }
}

// Version 1: 16-bit entries a glyph, ended by FFFF; after FFFE come
// sequences of combining characters, which a text screen never needs.
void ReadPsf1Table(PsfFont& font, std::span<const uint8_t> table) {
  int glyph = 0;
  bool in_sequences = false;
  // Testing i + 1 keeps an odd last byte from being read as half an entry. Extra entries after the
  // last glyph are ignored, so Map gets no glyph number out of range.
  for (size_t i = 0; i + 1 < table.size() && glyph < font.glyph_count; i += 2) {
    const uint16_t entry = static_cast<uint16_t>(table[i] | table[i + 1] << 8);
    if (entry == kPsf1GlyphEnd) {
      ++glyph;
      in_sequences = false;
    } else if (entry == kPsf1SequenceStart) {
      in_sequences = true;
    } else if (!in_sequences) {
      Map(font, entry, glyph);
    }
  }
}

// Version 2: UTF-8 a glyph, ended by FF; after FE come sequences.
void ReadPsf2Table(PsfFont& font, std::span<const uint8_t> table) {
  int glyph = 0;
  bool in_sequences = false;
  size_t i = 0;
  while (i < table.size() && glyph < font.glyph_count) {
    const uint8_t lead = table[i];
    // FF and FE never occur in UTF-8, so they cannot be mistaken for characters; they must be
    // tested before the lead byte ranges below, which would take them for four-byte characters.
    if (lead == kPsf2GlyphEnd) {
      ++glyph;
      in_sequences = false;
      ++i;
      continue;
    }
    if (lead == kPsf2SequenceStart) {
      in_sequences = true;
      ++i;
      continue;
    }
    // The lead byte gives the length and the top bits, each later byte six more: E2 96 BA starts
    // as 2, becomes 96h and ends as 25BAh.
    int length = 1;
    char32_t code_point = lead;
    if (lead >= 0xF0) {
      length = 4;
      code_point = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      code_point = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      code_point = lead & 0x1F;
    }
    // A character cut off by the end of the table stops the reading; what was mapped before it
    // stays.
    if (i + static_cast<size_t>(length) > table.size()) break;
    for (int k = 1; k < length; ++k) code_point = code_point << 6 | (table[i + k] & 0x3F);
    // Characters inside sequences are decoded as well, since their length is needed to step over
    // them.
    if (!in_sequences) Map(font, code_point, glyph);
    i += static_cast<size_t>(length);
  }
}

}  // namespace

std::optional<int> PsfFont::GlyphOf(char32_t code_point) const {
  const auto found = glyph_of.find(code_point);
  if (found == glyph_of.end()) return std::nullopt;
  return found->second;
}

std::optional<int> PsfFont::OwnGlyphOf(char32_t code_point) const {
  const auto glyph = GlyphOf(code_point);
  if (!glyph || first_code_point[static_cast<size_t>(*glyph)] != code_point) return std::nullopt;
  return glyph;
}

bool PsfFont::Pixel(int glyph, int x, int y) const {
  // In a font 12 pixels wide a line takes 2 bytes. Glyph 2, x 9, y 3 at height 16 is then byte (2
  // * 16 + 3) * 2 + 1 = 71, mask 40h.
  const size_t at = static_cast<size_t>((glyph * height + y) * bytes_per_line + x / 8);
  return (bitmaps[at] & (0x80 >> (x % 8))) != 0;
}

std::optional<std::vector<uint8_t>> Gunzip(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != 0x1F || bytes[1] != 0x8B) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  // Zeroed, so that zlib finds null allocator pointers and uses its own allocator.
  z_stream stream{};
  // 16 + MAX_WBITS: expect a gzip header and trailer.
  const ZlibLibrary& z = Zlib();
  if (z.inflate_init2(&stream, 16 + MAX_WBITS, ZLIB_VERSION, static_cast<int>(sizeof stream)) !=
      Z_OK) {
    return std::nullopt;
  }
  // zlib's field is not const, but inflate only reads the input.
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::vector<uint8_t> out;
  uint8_t chunk[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    status = z.inflate(&stream, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    // Keeps a small file from unpacking without end. Stopping while the stream still goes on
    // leaves status at Z_OK, which the test after the loop rejects, as it does data cut short.
    if (out.size() > kMaxUnpackedBytes) break;
  }
  z.inflate_end(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

PsfLoad ParsePsf(std::span<const uint8_t> raw) {
  const auto unpacked = Gunzip(raw);
  if (!unpacked) {
    return Fail("the gzip data is damaged or unpacks to more than " +
                std::to_string(kMaxUnpackedBytes) + " bytes");
  }
  const std::span<const uint8_t> bytes(*unpacked);
  PsfLoad load;
  PsfFont& font = load.font;
  size_t glyphs_at = 0;
  size_t table_at = 0;
  bool has_table = false;
  if (bytes.size() >= 4 && bytes[0] == kPsf1Magic[0] && bytes[1] == kPsf1Magic[1]) {
    const uint8_t mode = bytes[2];
    font.width = 8;
    font.height = bytes[3];
    font.bytes_per_line = 1;
    font.glyph_count = (mode & kPsf1Mode512) ? 512 : 256;
    has_table = (mode & kPsf1ModeHasTable) != 0;
    glyphs_at = 4;
  } else if (bytes.size() >= 32 && std::equal(kPsf2Magic, kPsf2Magic + 4, bytes.begin())) {
    const uint32_t header_size = Le32(bytes, 8);
    const uint32_t flags = Le32(bytes, 12);
    const uint32_t count = Le32(bytes, 16);
    const uint32_t glyph_size = Le32(bytes, 20);
    const uint32_t height = Le32(bytes, 24);
    const uint32_t width = Le32(bytes, 28);
    // These bounds are checked before the casts to int and keep the later products within range:
    // 65536 glyphs of 64 lines of 8 bytes are 33,554,432 bytes. Lines are padded to whole bytes,
    // so a 12 x 24 glyph must have 2 * 24 = 48.
    if (width == 0 || width > 64 || height == 0 || height > 64 || count == 0 || count > 65536 ||
        glyph_size != (width + 7) / 8 * height || header_size < 32 || header_size > bytes.size()) {
      return Fail("the font header is not sound");
    }
    font.width = static_cast<int>(width);
    font.height = static_cast<int>(height);
    font.bytes_per_line = static_cast<int>((width + 7) / 8);
    font.glyph_count = static_cast<int>(count);
    has_table = (flags & kPsf2HasTable) != 0;
    glyphs_at = header_size;
  } else {
    return Fail("not a PSF font");
  }
  // Only version 1 can get here with 0, as its height byte is taken unchecked.
  if (font.height == 0) return Fail("the font has no scan lines");
  const size_t glyph_bytes = static_cast<size_t>(font.glyph_count) *
                             static_cast<size_t>(font.height * font.bytes_per_line);
  // The subtraction cannot wrap: both branches above made sure that glyphs_at lies within the
  // file.
  if (bytes.size() - glyphs_at < glyph_bytes) return Fail("the font is cut short");
  font.bitmaps.assign(bytes.begin() + static_cast<ptrdiff_t>(glyphs_at),
                      bytes.begin() + static_cast<ptrdiff_t>(glyphs_at + glyph_bytes));
  table_at = glyphs_at + glyph_bytes;
  // Must come before any mapping, because Map indexes this vector by glyph number.
  font.first_code_point.assign(static_cast<size_t>(font.glyph_count), 0);
  // The two magics differ in their first byte, so one byte is enough here.
  const bool version1 = bytes[0] == kPsf1Magic[0];
  if (!has_table) {
    MapInCodePageOrder(font);
  } else if (version1) {
    ReadPsf1Table(font, bytes.subspan(table_at));
  } else {
    ReadPsf2Table(font, bytes.subspan(table_at));
  }
  load.ok = true;
  return load;
}

PsfLoad LoadPsf(const std::string& path) {
  std::string bytes, error;
  if (!sim::AppendFile(path, kMaxFontFileBytes, "a console font", bytes, error)) {
    return Fail(error);
  }
  PsfLoad load = ParsePsf(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!load.ok) load.error = messages::Name(path) + ": " + load.error;
  return load;
}

}  // namespace picture
