/*
 * Turns a picture into the bytes of a PNG file and writes them out. WritePng gets the bytes from
 * EncodePng, which hands pixels and the fixed palette to EncodeIndexedPng; that deflates the rows,
 * then appends the signature and chunks to one vector. A zlib failure travels up as an empty
 * vector, which WritePng turns into a message.
 */
#include "picture/png_writer.h"

#include <zlib.h>

#include "files/whole_file.h"
#include "messages/printable.h"
#include "picture/png_chunks.h"
#include "picture/zlib_library.h"

namespace picture {
namespace png {

// High byte first, the order PNG uses: 0x1234 goes out as 12h, 34h.
void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  // Kept as an offset, not a pointer, because the inserts below may move the vector's storage.
  const size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // Runs over the bytes just appended, type and data without the length, so it must come before
  // the CRC itself is added.
  const uLong crc = Zlib().crc32(0L, out.data() + type_at, static_cast<uInt>(out.size() - type_at));
  Put32(out, static_cast<uint32_t>(crc));
}

std::vector<uint8_t> IndexedHeader(int width, int height) {
  constexpr uint8_t kBitDepth = 8;
  constexpr uint8_t kIndexedColour = 3;
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  header.insert(header.end(),
                {kBitDepth, kIndexedColour, 0, 0, 0});  // deflate, adaptive, no interlace
  return header;
}

std::vector<uint8_t> DeflateRows(std::span<const uint8_t> indices, size_t first, size_t stride,
                                 int width, int height) {
  constexpr uint8_t kFilterNone = 0;
  // Each scan line starts with its filter type.
  const size_t row_bytes = static_cast<size_t>(width);
  std::vector<uint8_t> raw;
  raw.reserve((row_bytes + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(kFilterNone);
    // With first 10 and stride 720, row 2 starts at 10 + 2 * 720 = 1450. The span does not check
    // bounds, so the caller must supply enough indices for the last row.
    const auto row = indices.subspan(first + static_cast<size_t>(y) * stride, row_bytes);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  // Goes in as the room available, the worst case for this input, and comes back as the length
  // used, hence the resize below.
  uLongf packed_size = Zlib().compress_bound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (Zlib().compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                       Z_BEST_COMPRESSION) != Z_OK) {
    return {};  // zlib ran out of memory
  }
  packed.resize(packed_size);
  return packed;
}

}  // namespace png

std::vector<uint8_t> EncodeIndexedPng(int width, int height, std::span<const uint8_t> indices,
                                      std::span<const Rgb> palette) {
  std::vector<uint8_t> colours;
  // Three bytes an entry, so 16 colours make a PLTE of 48 bytes.
  for (const Rgb& c : palette) colours.insert(colours.end(), {c.r, c.g, c.b});
  const std::vector<uint8_t> packed =
      png::DeflateRows(indices, 0, static_cast<size_t>(width), width, height);
  if (packed.empty()) return {};

  std::vector<uint8_t> out(png::kSignature, png::kSignature + sizeof png::kSignature);
  png::PutChunk(out, "IHDR", png::IndexedHeader(width, height));
  png::PutChunk(out, "PLTE", colours);
  png::PutChunk(out, "IDAT", packed);
  png::PutChunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> EncodePng(const Picture& picture) {
  return EncodeIndexedPng(picture.width, picture.height, picture.pixels, kVgaPalette);
}

bool WritePng(const std::string& path, const Picture& picture, std::string& error) {
  const std::vector<uint8_t> png = EncodePng(picture);
  // A successful encoding holds at least the signature, so empty can only mean failure.
  if (png.empty()) {
    error = "cannot compress the picture for " + messages::Name(path);
    return false;
  }
  return files::WriteWhole(path, png, error);
}

}  // namespace picture
