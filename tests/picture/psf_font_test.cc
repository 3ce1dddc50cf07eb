#include "picture/psf_font.h"

#include <gtest/gtest.h>

#include "tests/picture/psf_fixture.h"

namespace picture {
namespace {

using testing::Gzip;
using testing::Psf1;
using testing::Psf2;

TEST(PsfFontTest, ReadsVersion1GlyphsAndItsUnicodeTable) {
  testing::Lines a{};
  a[3] = 0x81;  // leftmost and rightmost pixel of line 3
  std::vector<std::vector<uint16_t>> table(66);
  table[1] = {0x263A};
  table[2] = {0x00E9, 0xFFFE, 0x0065, 0x0301};  // a sequence after FFFE is not a code point
  table[65] = {0x0041, 0x0391};                 // Latin A and Greek Alpha share a glyph
  const PsfLoad load = ParsePsf(Psf1({{65, a}}, table));
  ASSERT_TRUE(load.ok) << load.error;
  const PsfFont& font = load.font;
  EXPECT_EQ(font.width, 8);
  EXPECT_EQ(font.height, 16);
  EXPECT_EQ(font.glyph_count, 256);
  EXPECT_EQ(font.GlyphOf(0x263A), 1);
  EXPECT_EQ(font.GlyphOf(0x00E9), 2);
  EXPECT_EQ(font.GlyphOf(0x0065), std::nullopt);
  EXPECT_EQ(font.GlyphOf(0x0391), 65);
  EXPECT_EQ(font.OwnGlyphOf(0x0041), 65);
  EXPECT_EQ(font.OwnGlyphOf(0x0391), std::nullopt);  // listed second: a stand-in
  EXPECT_TRUE(font.Pixel(65, 0, 3));
  EXPECT_TRUE(font.Pixel(65, 7, 3));
  EXPECT_FALSE(font.Pixel(65, 1, 3));
  EXPECT_FALSE(font.Pixel(65, 0, 2));
}

TEST(PsfFontTest, ReadsVersion2WithUtf8TableAndWideGlyphs) {
  // Glyph 1: "é" and "☺"; glyph 2: a three-byte and a four-byte code point,
  // then a sequence that must not be read as code points.
  const std::vector<std::string> table = {"", "\xC3\xA9\xE2\x98\xBA",
                                          "\xE2\x94\x80\xF0\x9F\x98\x80\xFE"
                                          "e\xCC\x81"};
  const PsfLoad load = ParsePsf(Psf2(12, 20, 3, table));
  ASSERT_TRUE(load.ok) << load.error;
  const PsfFont& font = load.font;
  EXPECT_EQ(font.width, 12);
  EXPECT_EQ(font.height, 20);
  EXPECT_EQ(font.bytes_per_line, 2);
  EXPECT_EQ(font.GlyphOf(0x00E9), 1);
  EXPECT_EQ(font.GlyphOf(0x263A), 1);
  EXPECT_EQ(font.GlyphOf(0x2500), 2);
  EXPECT_EQ(font.GlyphOf(0x1F600), 2);
  EXPECT_EQ(font.GlyphOf(U'e'), std::nullopt);
  // Glyph 2 is all 02h bytes: pixel 6 of each byte is set, so x = 6 and 14.
  EXPECT_TRUE(font.Pixel(2, 6, 19));
  EXPECT_FALSE(font.Pixel(2, 7, 0));
}

TEST(PsfFontTest, GzipCompressedFontReadsLikeThePlainOne) {
  std::vector<std::vector<uint16_t>> table(3);
  table[2] = {0x2302};
  const auto plain = Psf1({}, table);
  const PsfLoad load = ParsePsf(Gzip(plain));
  ASSERT_TRUE(load.ok) << load.error;
  EXPECT_EQ(load.font.GlyphOf(0x2302), 2);
  EXPECT_EQ(load.font.bitmaps, ParsePsf(plain).font.bitmaps);
}

TEST(PsfFontTest, FontWithoutTableIsInCodePageOrder) {
  const PsfLoad load = ParsePsf(Psf1({}, {}, /*with_table=*/false));
  ASSERT_TRUE(load.ok) << load.error;
  EXPECT_EQ(load.font.GlyphOf(0x263A), 1);     // smiley
  EXPECT_EQ(load.font.GlyphOf(0x2554), 0xC9);  // double top-left corner
  EXPECT_EQ(load.font.GlyphOf(U'A'), 0x41);
}

TEST(PsfFontTest, DamagedFontsAreRefused) {
  const auto good1 = Psf1({}, {});
  const auto good2 = Psf2(8, 16, 4, {"a"});
  auto cut1 = good1;
  cut1.resize(4 + 100 * 16);
  auto cut2 = good2;
  cut2.resize(40);
  auto bad_size = good2;
  bad_size[20] = 99;  // glyph size no longer width x height
  auto bad_gzip = Gzip(good1);
  bad_gzip.resize(bad_gzip.size() / 2);
  const auto gzip_bomb = Gzip(std::vector<uint8_t>(8 << 20, 0));  // 8 MiB in some 8 KiB
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"not a font", {'h', 'e', 'l', 'l', 'o', 0, 0, 0}},
      {"version 1 cut short", cut1},
      {"version 2 cut short", cut2},
      {"version 2 glyph size wrong", bad_size},
      {"gzip cut short", bad_gzip},
      {"gzip of more than a font could hold", gzip_bomb},
  };
  for (const Case& c : cases) {
    const PsfLoad load = ParsePsf(c.bytes);
    EXPECT_FALSE(load.ok) << c.what;
    EXPECT_FALSE(load.error.empty()) << c.what;
  }
}

TEST(PsfFontTest, MissingFileIsReportedWithItsPath) {
  const PsfLoad load = LoadPsf("/nonexistent/font.psf.gz");
  EXPECT_FALSE(load.ok);
  EXPECT_NE(load.error.find("/nonexistent/font.psf.gz"), std::string::npos);
  EXPECT_EQ(LoadPsf("/").error, "/ is a directory");
  EXPECT_EQ(LoadPsf("/dev/zero").error,
            "/dev/zero: more than the 1048576 bytes a console font may have");
}

}  // namespace
}  // namespace picture
