// A reader of the animated PNGs the tests check, written from the format
// alone: every chunk's CRC checked, each frame's rows inflated with zlib
// and put over the canvas as the frame control says, so that each frame
// comes out as the whole picture it shows.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace picture_test {

struct ApngFrame {
  std::vector<uint8_t> pixels;  // the whole canvas after this frame, an index a pixel
  double delay_ms = 0;
};

// ok becomes true only after IEND is reached with no check failed. Otherwise error says why, and
// the other fields hold what was read until then.
struct Apng {
  bool ok = false;
  std::string error;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frames_announced = 0;  // acTL
  uint32_t plays = 0;
  std::vector<ApngFrame> frames;
};

inline Apng ReadApng(const std::vector<uint8_t>& file) {
  Apng apng;
  auto be32 = [&](size_t at) {
    return static_cast<uint32_t>(file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 |
                                 file[at + 3]);
  };
  auto be16 = [&](size_t at) { return static_cast<uint32_t>(file[at] << 8 | file[at + 1]); };
  auto fail = [&](const std::string& why) {
    apng.ok = false;
    apng.error = why;
    return apng;
  };
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) {
    return fail("no PNG signature");
  }
  std::vector<uint8_t> canvas;
  struct Control {
    uint32_t width, height, x, y;
    double delay_ms;
  } control{};
  bool have_control = false;
  std::vector<uint8_t> data;
  // fcTL and fdAT chunks share this one count. With a first frame in IDAT, its fcTL is 0, the next
  // frame's fcTL is 1 and that frame's first fdAT is 2.
  uint32_t next_sequence = 0;
  // Inflates the data gathered for the current frame and puts it on the canvas. A frame's data may
  // be spread over several chunks with no end mark, so this runs when the next fcTL or IEND shows
  // that the frame is complete.
  auto finish_frame = [&]() -> bool {
    if (!have_control) return true;  // an IDAT that is no frame
    // Each row has a filter byte before its pixels, so a frame of 10 x 4 must inflate to 11 * 4 =
    // 44 bytes, no more and no less.
    std::vector<uint8_t> raw(static_cast<size_t>(control.width + 1) * control.height);
    uLongf size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &size, data.data(), static_cast<uLong>(data.size())) != Z_OK ||
        size != raw.size()) {
      return false;
    }
    for (uint32_t y = 0; y < control.height; ++y) {
      const uint8_t* row = raw.data() + static_cast<size_t>(y) * (control.width + 1);
      if (row[0] != 0) return false;  // the writer filters no row
      // The frame may cover only part of the picture. On a canvas 100 wide, a frame at x 5, y 2
      // starts at index 2 * 100 + 5 = 205.
      std::copy(row + 1, row + 1 + control.width,
                canvas.begin() + static_cast<ptrdiff_t>((control.y + y) * apng.width + control.x));
    }
    // The canvas is copied, so later frames do not change this one, and pixels outside its
    // rectangle keep what earlier frames left.
    apng.frames.push_back(ApngFrame{canvas, control.delay_ms});
    have_control = false;
    data.clear();
    return true;
  };
  size_t at = 8;
  bool ended = false;
  while (at + 12 <= file.size() && !ended) {
    const uint32_t length = be32(at);
    if (at + 12 + length > file.size()) return fail("a chunk runs past the file's end");
    const std::string type(file.begin() + static_cast<ptrdiff_t>(at + 4),
                           file.begin() + static_cast<ptrdiff_t>(at + 8));
    const size_t body = at + 8;
    // The CRC covers the four type bytes and the body, but not the length field.
    const uLong crc = crc32(0L, file.data() + at + 4, length + 4);
    if (crc != be32(body + length)) return fail("the CRC of " + type + " is wrong");
    if (type == "IHDR") {
      apng.width = be32(body);
      apng.height = be32(body + 4);
      if (file[body + 8] != 8 || file[body + 9] != 3) return fail("not 8-bit indexed");
      canvas.assign(static_cast<size_t>(apng.width) * apng.height, 0);
    } else if (type == "acTL") {
      apng.frames_announced = be32(body);
      apng.plays = be32(body + 4);
    } else if (type == "fcTL") {
      if (!finish_frame()) return fail("a frame's data does not inflate to its rows");
      if (be32(body) != next_sequence++) return fail("fcTL out of sequence");
      control.width = be32(body + 4);
      control.height = be32(body + 8);
      control.x = be32(body + 12);
      control.y = be32(body + 16);
      const uint32_t den = be16(body + 22);
      // The delay is a fraction of a second, and a denominator of 0 stands for 100: 5/0 is 50 ms.
      control.delay_ms = be16(body + 20) * 1000.0 / (den == 0 ? 100 : den);
      if (control.x + control.width > apng.width || control.y + control.height > apng.height) {
        return fail("a frame outside the canvas");
      }
      // The plain copy in finish_frame is right only for these two modes, where a frame overwrites
      // its rectangle and stays for the next one.
      if (file[body + 24] != 0 || file[body + 25] != 0)
        return fail("dispose/blend not none/source");
      have_control = true;
    } else if (type == "IDAT") {
      data.insert(data.end(), file.begin() + static_cast<ptrdiff_t>(body),
                  file.begin() + static_cast<ptrdiff_t>(body + length));
    } else if (type == "fdAT") {
      if (be32(body) != next_sequence++) return fail("fdAT out of sequence");
      // The first four bytes are the sequence number; the compressed data starts behind them.
      data.insert(data.end(), file.begin() + static_cast<ptrdiff_t>(body + 4),
                  file.begin() + static_cast<ptrdiff_t>(body + length));
    } else if (type == "IEND") {
      if (!finish_frame()) return fail("a frame's data does not inflate to its rows");
      ended = true;
    }
    // Chunks of other types, such as the palette, are passed over once their CRC is checked.
    at = body + length + 4;
  }
  if (!ended) return fail("no IEND");
  apng.ok = true;
  return apng;
}

}  // namespace picture_test
