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

// Modes 0 to 3 and the monochrome 7 are text; the others are graphics.
constexpr bool IsTextMode(uint8_t mode) {
  return mode <= 3 || mode == kMonoMode;
}

// Columns of each mode's screen: 40 in modes 0, 1, 4, 5, 0Dh and 13h, 80 elsewhere.
constexpr int ColumnsOfMode(uint8_t mode) {
  switch (mode) {
    case 0x00:
    case 0x01:
    case 0x04:
    case 0x05:
    case 0x0D:
    case 0x13:
      return 40;
    default:
      return 80;
  }
}

// Text modes have 25 rows, or 43 or 50 with the 8 x 8 font; graphics modes 25.
inline constexpr int kStandardRows = 25;
inline constexpr int kMostRows = 50;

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
