// Animated PNG (APNG) files: pictures one after another, each shown for its
// own time, looping for ever. Each frame after the first holds only the
// rectangle of pixels that changed, over the frame before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/render.h"

namespace picture {

struct AnimationLimits {
  size_t frames = 50'000;           // frames in the file
  size_t bytes = 64 * 1024 * 1024;  // the file's size
};

class ApngEncoder {
 public:
  explicit ApngEncoder(const AnimationLimits& limits = {}) : limits_(limits) {}

  // The next picture, shown for `ms` milliseconds. Every picture has the
  // size of the first. A picture shown 0 ms is never seen and left out; one
  // the same as the picture before it lengthens that one. False, with
  // error() saying why, once a limit is passed or zlib fails.
  bool Add(const Picture& picture, uint64_t ms);
  // The whole file; empty, with error(), when there is nothing to show or
  // something failed.
  std::vector<uint8_t> Finish();
  const std::string& error() const { return error_; }

 private:
  bool Emit();  // the pending picture into the frames' chunks

  AnimationLimits limits_;
  Picture shown_;    // the picture the last frame written leaves
  Picture pending_;  // the next to be written, once its time is known
  uint64_t pending_ms_ = 0;
  bool has_pending_ = false;
  uint32_t frames_ = 0;
  uint32_t sequence_ = 0;
  std::vector<uint8_t> chunks_;  // fcTL, IDAT and fdAT of the frames written
  std::string error_;
};

}  // namespace picture
