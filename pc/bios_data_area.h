// Fields of the BIOS data area at segment 0040h that programs and the machine
// share, at their fixed offsets.
#pragma once

#include <cstdint>

#include "pc/bus.h"

namespace pc::bda {

inline constexpr uint16_t kSegment = 0x0040;

inline constexpr uint16_t kKeyboardFlags = 0x17;  // bit 7 Insert, 6 Caps, 5 Num, 4 Scroll
inline constexpr uint16_t kKeyboardFlags2 = 0x18;
inline constexpr uint16_t kBufferHead = 0x1A;  // offsets into segment 0040h
inline constexpr uint16_t kBufferTail = 0x1C;
inline constexpr uint16_t kBufferStart = 0x1E;  // 16 key words, one always free
inline constexpr uint16_t kBufferEnd = 0x3E;
inline constexpr uint16_t kVideoMode = 0x49;
inline constexpr uint16_t kColumns = 0x4A;          // word
inline constexpr uint16_t kPageSize = 0x4C;         // word, bytes
inline constexpr uint16_t kCursorPositions = 0x50;  // 8 words: column low, row high
inline constexpr uint16_t kCursorEndLine = 0x60;
inline constexpr uint16_t kCursorStartLine = 0x61;
inline constexpr uint16_t kActivePage = 0x62;
inline constexpr uint16_t kCrtcBase = 0x63;   // word: 3D4h colour, 3B4h mono
inline constexpr uint16_t kTickCount = 0x6C;  // dword, ticks since midnight
inline constexpr uint16_t kMidnight = 0x70;
inline constexpr uint16_t kBreakFlag = 0x71;           // bit 7 set by Ctrl-Break
inline constexpr uint16_t kBufferStartPointer = 0x80;  // words: where the key buffer
inline constexpr uint16_t kBufferEndPointer = 0x82;    // lies, if not at 1Eh to 3Eh
inline constexpr uint16_t kRowsMinusOne = 0x84;        // EGA and later
inline constexpr uint16_t kCharHeight = 0x85;          // word

inline constexpr uint8_t kInsertActive = 0x80;
inline constexpr uint8_t kCapsLockActive = 0x40;
inline constexpr uint8_t kNumLockActive = 0x20;
inline constexpr uint8_t kScrollLockActive = 0x10;

constexpr FarAddr At(uint16_t offset) {
  return FarAddr{kSegment, offset};
}

}  // namespace pc::bda
