// Shadowed pop-up windows over the text screen. Opening one saves every cell
// the window and its shadow cover, darkens the shadow, draws a frame with a
// centred title and confines the run time's text output to the interior;
// closing puts back the cells, the attribute, the text window and the cursor.
// The caller owns each WindowRecord; the module keeps no list of windows, so
// overlapping windows are closed in the reverse order of opening.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orderform/screen/video.h"
#include "pc/bus.h"
#include "pc/video.h"
#include "runtime/run_time.h"

namespace orderform::screen {

// What an open window covered and the run-time screen state before it.
struct WindowRecord {
  // The saved rectangle (frame and shadow), absolute and 1-based.
  uint8_t Left = 0;
  uint8_t Top = 0;
  uint8_t Right = 0;
  uint8_t Bottom = 0;
  // Cursor relative to the text window in force at the open, 1-based.
  uint8_t PrevCursorCol = 0;
  uint8_t PrevCursorRow = 0;
  uint8_t PrevAttr = 0;
  // The text window's corner words at the open: low byte column - 1, high byte row - 1.
  uint16_t PrevWindowTopLeft = 0;
  uint16_t PrevWindowBottomRight = 0;
  uint16_t BufferSize = 0;
  // The saved cells, row by row, character then attribute; a heap block.
  std::byte* Buffer = nullptr;
};

// The parts of a frame, the rows of FrameChars.
enum class FramePart : uint8_t {
  kHorizontal,
  kVertical,
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
};

// The window styles: the columns of FrameChars. Any other style is blank.
inline constexpr uint8_t kBlankStyle = 0;
inline constexpr uint8_t kSingleLineStyle = 1;
inline constexpr uint8_t kDoubleLineStyle = 2;

// Frame characters (code page 437) by part and style 0 (blank), 1 (single), 2 (double).
// clang-format off
inline constexpr std::array<std::array<uint8_t, 3>, 6> FrameChars = {{
    //  0     1     2
    {0x20, 0xC4, 0xCD},  // kHorizontal
    {0x20, 0xB3, 0xBA},  // kVertical
    {0x20, 0xDA, 0xC9},  // kTopLeft
    {0x20, 0xBF, 0xBB},  // kTopRight
    {0x20, 0xC0, 0xC8},  // kBottomLeft
    {0x20, 0xD9, 0xBC},  // kBottomRight
}};
// clang-format on

// Where an out-of-memory failure of OpenWindow is reported: the window
// module's code segment 0001h, offset 0001h for the allocation of the buffer.
inline constexpr pc::FarAddr kOpenWindowPlace{0x0001, 0x0001};

class WindowModule {
 public:
  explicit WindowModule(runtime::RunTime& run_time) : run_time_(run_time) {}

  // The module's start-up, once, after the run time's screen services:
  // takes VideoBase from VideoSeg.
  void Init();

  // Opens a window whose interior is `X1`..`X2` by `Y1`..`Y2` (absolute).
  // Styles 1 and 2 draw a single or double line; any other a blank border.
  // On a monochrome adapter all four colours become 7 on 0. A failed
  // allocation ends the program with the run time's out-of-memory report,
  // before anything is saved or drawn.
  void OpenWindow(WindowRecord& Win, uint8_t Style, uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2,
                  uint8_t WinFg, uint8_t WinBg, uint8_t TitleFg, uint8_t TitleBg,
                  std::string_view Title);
  // Undoes the OpenWindow that filled `Win` and releases its buffer.
  void CloseWindow(WindowRecord& Win);
  // Draws the frame with outer rectangle `X1`..`X2` by `Y1`..`Y2` and its
  // title; nothing else changes. A title that does not fit is left out.
  void DrawWindowFrame(uint8_t Style, uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2, uint8_t WinFg,
                       uint8_t WinBg, uint8_t TitleFg, uint8_t TitleBg, std::string_view Title);

 private:
  // Darkens `count` cells of `row` from `column` on: attribute AND 07h.
  void ShadowCells(uint8_t column, uint8_t row, uint8_t count);

  runtime::RunTime& run_time_;
  // The cell at column 1, row 1 of text video memory.
  pc::FarAddr VideoBase{pc::video::kColourSegment, 0};
};

}  // namespace orderform::screen
