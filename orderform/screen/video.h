// Direct access to the text screen: the video segment, coloured text written
// straight into video memory, and the hardware cursor switched off and on.
// None of these moves the cursor or looks at the run time's text window.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/bus.h"
#include "pc/video.h"

namespace orderform::screen {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
// Longest text one VideoWrite takes.
inline constexpr size_t kMaxWriteChars = 80;

// The byte offset of the cell at `column`, `row` (both 1-based) in video memory.
constexpr uint16_t CellOffset(int column, int row) {
  return static_cast<uint16_t>(((row - 1) * kScreenColumns + (column - 1)) * 2);
}

// B000h in monochrome mode 7, B800h in every other mode; asks the BIOS each
// time, so a mode change is always seen.
uint16_t VideoSeg(pc::Bus& bus);

// Writes `text` into consecutive cells from `column`, `row` in the attribute
// background * 16 + foreground (modulo 256). An out-of-range column or row
// means 1; row 25 is cut at column 80, the rows above go on at the start of
// the next row; at most the first 80 characters are used.
void VideoWrite(pc::Bus& bus, uint8_t column, uint8_t row, uint8_t foreground, uint8_t background,
                std::string_view text);

// The adapter's normal cursor: scan lines 6 to 7 on colour, 12 to 13 on mono.
void CursorOn(pc::Bus& bus);
// Hides the cursor: start line 20h; the end line is not set.
void CursorOff(pc::Bus& bus);

}  // namespace orderform::screen
