// Facts of the PC's text adapters that programs and the machine share: where
// each adapter's memory lies and how the cursor's scan lines hide it.
#pragma once

#include <cstdint>

namespace pc::video {

inline constexpr uint8_t kMonoMode = 7;  // the monochrome adapter's text mode
inline constexpr uint16_t kMonoSegment = 0xB000;
inline constexpr uint16_t kColourSegment = 0xB800;

// B000h in the monochrome mode 7, B800h in every other mode.
constexpr uint16_t SegmentOfMode(uint8_t mode) {
  return mode == kMonoMode ? kMonoSegment : kColourSegment;
}

// Bit 5 of the cursor's start scan line turns the cursor off.
inline constexpr uint8_t kCursorOffBit = 0x20;

// The adapters' normal cursor, in scan lines, as programs set it.
struct CursorLines {
  uint8_t start = 0;
  uint8_t end = 0;
};
inline constexpr CursorLines kColourCursor{6, 7};
inline constexpr CursorLines kMonoCursor{12, 13};

}  // namespace pc::video
