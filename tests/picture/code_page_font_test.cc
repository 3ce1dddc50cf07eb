#include "picture/code_page_font.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/picture/psf_fixture.h"

namespace picture {
namespace {

using testing::Psf1;
using testing::Psf2;
using testing::Solid;

PsfFont Parse(const std::vector<uint8_t>& bytes) {
  PsfLoad load = ParsePsf(bytes);
  EXPECT_TRUE(load.ok) << load.error;
  return load.font;
}

// Two fonts as console-setup's come: the first with approximations (arrows
// listed for triangles, single lines for double ones), the second with the
// shapes themselves; and one of the wrong size that must not be used.
std::vector<PsfFont> Fonts() {
  std::vector<std::vector<uint16_t>> first(256);
  first[0x01] = {0x263A};          // smiley
  first[0x18] = {0x2191, 0x25B2};  // up arrow, standing in for the triangle
  first[0x41] = {0x0041};
  first[0xDA] = {0x250C, 0x2554};  // single corner, standing in for the double
  std::vector<std::string> second(0xB0);
  second[0xAA] = "\xE2\x95\x94";  // U+2554 double corner
  second[0xAB] = "\xE2\x96\xB6";  // U+25B6 triangle
  second[0xAC] = "\xE2\x98\xBA";  // a second smiley, not used: the first font has one
  std::vector<std::string> wide(3);
  wide[2] = "\xE2\x98\xBB";  // U+263B, but 9 pixels wide
  std::vector<PsfFont> fonts;
  fonts.push_back(Parse(Psf1({}, first)));
  fonts.push_back(Parse(Psf2(9, 16, 3, wide)));
  fonts.push_back(Parse(Psf2(8, 16, 0xB0, second)));
  return fonts;
}

TEST(CodePageFontTest, EachByteTakesTheBestGlyphTheFontsOffer) {
  const CodePageFont font = CodePageFont::From(Fonts());
  struct Case {
    uint8_t ch;
    uint8_t line;  // every line of the expected glyph
    const char* why;
  };
  const Case cases[] = {
      {0x01, 0x01, "the first font's own glyph"},
      {0x41, 0x41, "the first font's own glyph"},
      {0xC9, 0xAA, "a later font's own glyph beats an approximation"},
      {0x10, 0xAB, "the pointer falls back to the triangle"},
      {0x1E, 0x18, "an approximation beats the hollow box"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(font.glyph(c.ch), Solid(c.line)) << "byte " << int{c.ch} << ": " << c.why;
  }
}

TEST(CodePageFontTest, BytesNoFontHasGetAHollowBox) {
  const CodePageFont font = CodePageFont::From(Fonts());
  const auto& missing = font.missing();
  // U+263B is only in the font of the wrong width.
  EXPECT_NE(std::find(missing.begin(), missing.end(), 0x02), missing.end());
  EXPECT_EQ(std::find(missing.begin(), missing.end(), 0x01), missing.end());
  EXPECT_EQ(font.glyph(0x02), font.glyph(0x80));  // both hollow boxes
  EXPECT_TRUE(font.Pixel(0x02, 1, 2));
  EXPECT_FALSE(font.Pixel(0x02, 2, 4));  // inside the box
  EXPECT_FALSE(font.Pixel(0x02, 1, 14));
}

TEST(CodePageFontTest, ConsoleSetupFontsCoverTheWholeCodePage) {
  const FontLoad load = LoadVgaFont();
  ASSERT_TRUE(load.ok) << load.error;
  const CodePageFont& font = load.font;
  EXPECT_TRUE(font.missing().empty()) << font.missing().size() << " bytes have no glyph";
  // Double lines are drawn double, not with the single-line glyphs.
  EXPECT_NE(font.glyph(0xC9), font.glyph(0xDA));
  EXPECT_NE(font.glyph(0xCD), font.glyph(0xC4));
  // Blocks: full, lower half, left half.
  EXPECT_EQ(font.glyph(0xDB), Solid(0xFF));
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(font.glyph(0xDC)[y], y < 8 ? 0x00 : 0xFF) << "line " << y;
    EXPECT_EQ(font.glyph(0xDD)[y], 0xF0) << "line " << y;
  }
  EXPECT_EQ(font.glyph(0x00), font.glyph(0x20));
  EXPECT_EQ(font.glyph(0x20), Solid(0x00));
}

TEST(CodePageFontTest, TheGlyphTableKeepsEveryGlyphAndRefusesOtherSizes) {
  const CodePageFont font = CodePageFont::From(Fonts());
  const std::vector<uint8_t> table = font.GlyphTable();
  ASSERT_EQ(table.size(), CodePageFont::kTableBytes);
  EXPECT_EQ(table[0x41 * 16 + 15], 0x41);  // glyph 41h's last line
  const std::optional<CodePageFont> back = CodePageFont::FromGlyphTable(table);
  ASSERT_TRUE(back.has_value());
  for (int ch = 0; ch < 256; ++ch) {
    EXPECT_EQ(back->glyph(static_cast<uint8_t>(ch)), font.glyph(static_cast<uint8_t>(ch)))
        << "byte " << ch;
  }
  EXPECT_FALSE(CodePageFont::FromGlyphTable(std::span(table).first(table.size() - 1)));
  std::vector<uint8_t> longer = table;
  longer.push_back(0);
  EXPECT_FALSE(CodePageFont::FromGlyphTable(longer));
}

TEST(CodePageFontTest, MissingFontFolderNamesThePackage) {
  const FontLoad load = LoadVgaFont("/nonexistent");
  EXPECT_FALSE(load.ok);
  EXPECT_NE(load.error.find("console-setup-linux"), std::string::npos) << load.error;
}

}  // namespace
}  // namespace picture
