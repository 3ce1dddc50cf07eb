/*
 * Takes encoded PNGs apart again and compares their chunks, palette and scan lines with what went
 * in. Chunks splits the bytes and checks each CRC, and Inflate unpacks the IDAT data so that
 * filter bytes and pixels can be compared directly. The last test writes a real file and expects
 * the same bytes as EncodePng gives in memory, then an error naming the path for a folder that
 * does not exist.
 */
#include "picture/png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace picture {
namespace {

// PNG stores its numbers with the high byte first. The caller must make sure that four bytes are
// there from `at` on.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | static_cast<uint32_t>(b[at + 3]);
}

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
  bool crc_ok = false;
};

// Splits a PNG file into its chunks, checking each one's CRC.
std::vector<Chunk> Chunks(const std::vector<uint8_t>& png) {
  std::vector<Chunk> chunks;
  // Chunks start after the 8-byte signature. Each takes 12 bytes besides its data: 4 of length, 4
  // of type and 4 of CRC.
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t length = Be32(png, at);
    // A chunk that claims more than is left ends the walk with `at` short of the end, so the check
    // after the loop reports it.
    if (at + 12 + length > png.size()) break;
    Chunk chunk;
    chunk.type.assign(png.begin() + static_cast<ptrdiff_t>(at + 4),
                      png.begin() + static_cast<ptrdiff_t>(at + 8));
    chunk.data.assign(png.begin() + static_cast<ptrdiff_t>(at + 8),
                      png.begin() + static_cast<ptrdiff_t>(at + 8 + length));
    // The CRC covers type and data but not the length field, hence the start at +4 and the 4 extra
    // bytes.
    const uLong crc = crc32(0L, png.data() + at + 4, length + 4);
    chunk.crc_ok = crc == Be32(png, at + 8 + length);
    chunks.push_back(std::move(chunk));
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
  return chunks;
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& packed, size_t size) {
  std::vector<uint8_t> out(size + 1);  // room for one byte too many
  uLongf out_size = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &out_size, packed.data(), static_cast<uLong>(packed.size())),
            Z_OK);
  // uncompress sets out_size to what it really wrote, so one byte too many stays in the result and
  // fails the caller's comparison; more than that no longer fits and is not Z_OK.
  out.resize(out_size);
  return out;
}

TEST(PngWriterTest, IndexedPngHasTheChunksScanLinesAndPalette) {
  // 3 x 2: a row of black, blue, white, and a row of red, red, yellow.
  Picture picture;
  picture.width = 3;
  picture.height = 2;
  picture.pixels = {0x0, 0x1, 0xF, 0x4, 0x4, 0xE};
  const std::vector<uint8_t> png = EncodePng(picture);
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8), signature);

  const std::vector<Chunk> chunks = Chunks(png);
  ASSERT_EQ(chunks.size(), 4u);
  const char* const order[] = {"IHDR", "PLTE", "IDAT", "IEND"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(chunks[i].type, order[i]);
    EXPECT_TRUE(chunks[i].crc_ok) << chunks[i].type;
  }
  // Width, height, 8 bits, indexed colour, deflate, adaptive filters, no interlace.
  EXPECT_EQ(chunks[0].data, (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 2, 8, 3, 0, 0, 0}));
  ASSERT_EQ(chunks[1].data.size(), 48u);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(chunks[1].data[i * 3], kVgaPalette[i].r);
    EXPECT_EQ(chunks[1].data[i * 3 + 1], kVgaPalette[i].g);
    EXPECT_EQ(chunks[1].data[i * 3 + 2], kVgaPalette[i].b);
  }
  // Each scan line begins with a filter byte, here 0 for none: 2 rows of 1 + 3 bytes make the 8.
  EXPECT_EQ(Inflate(chunks[2].data, 8), (std::vector<uint8_t>{0, 0x0, 0x1, 0xF, 0, 0x4, 0x4, 0xE}));
  EXPECT_TRUE(chunks[3].data.empty());
}

TEST(PngWriterTest, PaletteOfAnySizeUpTo256) {
  std::vector<Rgb> palette(256);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = Rgb{static_cast<uint8_t>(i), 0, 0};
  // The lowest and the highest index, so both ends of a full palette of 256 * 3 = 768 bytes are in
  // use.
  const std::vector<uint8_t> pixels = {0, 255};
  const std::vector<Chunk> chunks = Chunks(EncodeIndexedPng(2, 1, pixels, palette));
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[1].data.size(), 768u);
  EXPECT_EQ(Inflate(chunks[2].data, 3), (std::vector<uint8_t>{0, 0, 255}));
}

TEST(PngWriterTest, WritesTheFileOrSaysWhyNot) {
  Picture picture;
  picture.width = 1;
  picture.height = 1;
  picture.pixels = {0x7};
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("png_writer_test_" + std::to_string(getpid()) + ".png");
  std::string error;
  ASSERT_TRUE(WritePng(path.string(), picture, error)) << error;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> written{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
  EXPECT_EQ(written, EncodePng(picture));
  std::filesystem::remove(path);

  EXPECT_FALSE(WritePng("/nonexistent/folder/x.png", picture, error));
  EXPECT_NE(error.find("/nonexistent/folder/x.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace picture
