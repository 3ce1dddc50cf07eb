// A text screen drawn as the VGA shows it: 16 scan lines a row, 8 or 9
// pixels a column.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/code_page_font.h"
#include "sim/scripted_devices.h"

namespace picture {

// Pixels as indices into kVgaPalette, row after row from the top left.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

struct RenderOptions {
  // 9 as on a VGA in text mode, where the line-drawing characters C0h-DFh
  // carry their eighth column into the ninth; 8 for a tighter picture.
  int cell_width = 9;
};

// Blinking characters are drawn in their visible phase; attribute bit 7
// never brightens the background. Mode 7 shows the monochrome attributes
// (bright, underline, reverse, hidden). The cursor is drawn over its scan
// lines in the cell's foreground colour when it is visible on the screen.
Picture RenderScreen(const sim::Screen& screen, const CodePageFont& font,
                     const RenderOptions& options = {});

// The cursor's scan lines in the 16-line cell, first and last. Shapes that
// fit an 8-line cell, as set for a CGA, are stretched as the VGA BIOS does,
// keeping a two-line underline two lines thick.
struct CursorLines {
  int first = 0;
  int last = 0;
};
CursorLines CursorScanLines(uint8_t start, uint8_t end);

}  // namespace picture

namespace picture {

// The picture `scale` times as wide and as high, each pixel a square of
// scale x scale (1 to 8).
Picture Scaled(const Picture& picture, int scale);

}  // namespace picture
