/*
 * Turns a run of pictures into one APNG held in memory. Add keeps the latest picture pending until
 * a different one arrives, since only then is its time known; Emit then writes it as a control
 * chunk and pixel data, cropped to what differs from the picture written before. Finish emits the
 * last pending picture and puts the header chunks in front of the collected ones. The first
 * failure stays in error_, after which Add refuses pictures and Finish returns nothing.
 */
#include "picture/apng_writer.h"

#include <algorithm>

#include "picture/palette.h"
#include "picture/png_chunks.h"

namespace picture {
namespace {

// The canvas stays as a frame left it, which lets the next frame carry only its changes.
constexpr uint8_t kDisposeNone = 0;
constexpr uint8_t kBlendSource = 0;

// The smallest rectangle holding every pixel where the two differ.
struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Both pictures must have the same size, as after's width and height index both. Pixels differing
// at (3, 2) and (5, 4) give left 3, top 2, width 3 and height 3.
Box Changed(const Picture& before, const Picture& after) {
  int left = after.width, right = -1, top = after.height, bottom = -1;
  for (int y = 0; y < after.height; ++y) {
    const uint8_t* a = before.pixels.data() + static_cast<size_t>(y) * after.width;
    const uint8_t* b = after.pixels.data() + static_cast<size_t>(y) * after.width;
    if (std::equal(a, a + after.width, b)) continue;
    top = std::min(top, y);
    bottom = y;
    for (int x = 0; x < after.width; ++x) {
      if (a[x] != b[x]) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  if (bottom < 0) return Box{0, 0, 1, 1};  // a frame holds one pixel at least
  return Box{left, top, right - left + 1, bottom - top + 1};
}

// A frame's time as a fraction the format holds (16 bits each): to the
// millisecond up to 65.5 s, then to the hundredth, tenth and whole second.
void PutDelay(std::vector<uint8_t>& out, uint64_t ms) {
  // 70,000 ms does not fit 16 bits, so it becomes 7,000 over 100. Beyond 65,535 s even whole
  // seconds do not fit, and the time is capped there.
  uint64_t denominator = 1000;
  uint64_t numerator = ms;
  while (numerator > 0xFFFF && denominator > 1) {
    numerator = (numerator + 5) / 10;
    denominator /= 10;
  }
  png::Put16(out, static_cast<uint16_t>(std::min<uint64_t>(numerator, 0xFFFF)));
  png::Put16(out, static_cast<uint16_t>(denominator));
}

}  // namespace

bool ApngEncoder::Add(const Picture& picture, uint64_t ms) {
  if (!error_.empty()) return false;
  // Left out before the comparison, so A for 10 ms, B for 0 ms and A for 10 ms make one frame of
  // 20 ms.
  if (ms == 0) return true;
  if (has_pending_ && picture.pixels == pending_.pixels) {
    pending_ms_ += ms;
    return true;
  }
  if (has_pending_ && !Emit()) return false;
  pending_ = picture;
  pending_ms_ = ms;
  has_pending_ = true;
  return true;
}

bool ApngEncoder::Emit() {
  if (frames_ >= limits_.frames) {
    error_ = "more than " + std::to_string(limits_.frames) + " frames";
    return false;
  }
  const bool first = frames_ == 0;
  const Box box = first ? Box{0, 0, pending_.width, pending_.height} : Changed(shown_, pending_);
  std::vector<uint8_t> control;
  // fcTL and fdAT share one counter, while IDAT carries no number: the first frame takes 0, the
  // second 1 and 2, the third 3 and 4.
  png::Put32(control, sequence_++);
  png::Put32(control, static_cast<uint32_t>(box.width));
  png::Put32(control, static_cast<uint32_t>(box.height));
  png::Put32(control, static_cast<uint32_t>(box.left));
  png::Put32(control, static_cast<uint32_t>(box.top));
  PutDelay(control, pending_ms_);
  control.push_back(kDisposeNone);
  control.push_back(kBlendSource);
  png::PutChunk(chunks_, "fcTL", control);
  const std::vector<uint8_t> packed =
      png::DeflateRows(pending_.pixels, static_cast<size_t>(box.top) * pending_.width + box.left,
                       static_cast<size_t>(pending_.width), box.width, box.height);
  if (packed.empty()) {
    error_ = "zlib could not compress a frame";
    return false;
  }
  if (first) {
    png::PutChunk(chunks_, "IDAT", packed);
  } else {
    std::vector<uint8_t> data;
    png::Put32(data, sequence_++);
    data.insert(data.end(), packed.begin(), packed.end());
    png::PutChunk(chunks_, "fdAT", data);
  }
  if (chunks_.size() > limits_.bytes) {
    error_ = "more than " + std::to_string(limits_.bytes) + " bytes";
    return false;
  }
  ++frames_;
  shown_ = std::move(pending_);
  pending_ = Picture{};
  has_pending_ = false;
  return true;
}

std::vector<uint8_t> ApngEncoder::Finish() {
  if (error_.empty() && has_pending_) Emit();
  if (!error_.empty()) return {};
  if (frames_ == 0) {
    error_ = "no frame to show";
    return {};
  }
  std::vector<uint8_t> out(png::kSignature, png::kSignature + sizeof png::kSignature);
  png::PutChunk(out, "IHDR", png::IndexedHeader(shown_.width, shown_.height));
  // acTL must come before the first IDAT, but the frame count is known only now; that is why the
  // frames' chunks are collected apart.
  std::vector<uint8_t> animation;
  png::Put32(animation, frames_);
  png::Put32(animation, 0);  // plays for ever
  png::PutChunk(out, "acTL", animation);
  std::vector<uint8_t> colours;
  for (const Rgb& c : kVgaPalette) colours.insert(colours.end(), {c.r, c.g, c.b});
  png::PutChunk(out, "PLTE", colours);
  out.insert(out.end(), chunks_.begin(), chunks_.end());
  png::PutChunk(out, "IEND", {});
  chunks_.clear();
  return out;
}

}  // namespace picture
