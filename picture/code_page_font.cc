#include "picture/code_page_font.h"

#include <cstdlib>
#include <optional>

#include "pc/cp437.h"
#include "picture/zlib_library.h"

namespace picture {
namespace {

struct Substitute {
  char32_t code_point;
  char32_t stand_in;
};

// Shapes a font may lack under the code page's name but have under another.
constexpr Substitute kSubstitutes[] = {
    {0x25BA, 0x25B6},  // black right-pointing pointer -> triangle
    {0x25C4, 0x25C0},  // black left-pointing pointer -> triangle
};

constexpr CodePageFont::Glyph kHollowBox = {0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42,
                                            0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00, 0x00};

CodePageFont::Glyph Copy(const PsfFont& font, int glyph) {
  CodePageFont::Glyph out{};
  for (int y = 0; y < CodePageFont::kHeight; ++y) {
    out[static_cast<size_t>(y)] =
        font.bitmaps[static_cast<size_t>((glyph * font.height + y) * font.bytes_per_line)];
  }
  return out;
}

bool Fits(const PsfFont& font) {
  return font.width == CodePageFont::kWidth && font.height == CodePageFont::kHeight;
}

// The first font's glyph for `code_point`; `own` passes over glyphs that a
// font lists under another code point first, its approximations (one font
// draws the double lines with the single-line glyphs, and the triangles
// with the arrows).
std::optional<CodePageFont::Glyph> Find(std::span<const PsfFont> fonts, char32_t code_point,
                                        bool own) {
  for (const PsfFont& font : fonts) {
    if (!Fits(font)) continue;
    const auto glyph = own ? font.OwnGlyphOf(code_point) : font.GlyphOf(code_point);
    if (glyph) return Copy(font, *glyph);
  }
  return std::nullopt;
}

}  // namespace

CodePageFont CodePageFont::From(std::span<const PsfFont> fonts) {
  CodePageFont result;
  for (int ch = 0; ch < 256; ++ch) {
    const char32_t code_point = pc::cp437::ToUnicode(static_cast<uint8_t>(ch));
    char32_t stand_in = 0;
    for (const Substitute& s : kSubstitutes) {
      if (s.code_point == code_point) stand_in = s.stand_in;
    }
    std::optional<Glyph> glyph;
    for (const bool own : {true, false}) {
      if (!glyph) glyph = Find(fonts, code_point, own);
      if (!glyph && stand_in != 0) glyph = Find(fonts, stand_in, own);
    }
    if (!glyph) {
      glyph = kHollowBox;
      result.missing_.push_back(static_cast<uint8_t>(ch));
    }
    result.glyphs_[static_cast<size_t>(ch)] = *glyph;
  }
  return result;
}

std::string ConsoleFontFolder() {
  const char* folder = std::getenv("QA_CONSOLE_FONTS");
  return folder != nullptr && *folder != 0 ? folder : "/usr/share/consolefonts";
}

FontLoad LoadVgaFont(const std::string& folder) {
  FontLoad load;
  // The fonts are packed, and every picture needs zlib: said once, here.
  if (std::string why = ZlibUnavailable(); !why.empty()) {
    load.error = std::move(why);
    return load;
  }
  std::vector<PsfFont> fonts;
  for (const char* name : {"Uni2-VGA16.psf.gz", "FullGreek-VGA16.psf.gz"}) {
    PsfLoad psf = LoadPsf(folder + "/" + name);
    if (!psf.ok) {
      load.error = psf.error + " (the console fonts come with Debian's console-setup-linux)";
      return load;
    }
    fonts.push_back(std::move(psf.font));
  }
  load.font = CodePageFont::From(fonts);
  load.ok = true;
  return load;
}

}  // namespace picture
