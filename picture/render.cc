/*
 * Draws a text screen as a picture of palette indices. RenderScreen turns each cell's attribute
 * into a CellLook, by colour or monochrome rules according to the screen's mode, and copies the
 * character's glyph in those two colours. The cursor is painted last, over the finished cells, on
 * the scan lines CursorScanLines works out. Scaled enlarges a finished picture by whole steps.
 */
#include "picture/render.h"

#include <algorithm>

#include "pc/palette.h"
#include "pc/video.h"

namespace picture {
namespace {

constexpr uint8_t kMonochromeMode = pc::video::kMonoMode;
using pc::colour::kBlack;
using pc::colour::kLightGrey;
using pc::colour::kWhite;
constexpr int kUnderlineLine = 14;  // the scan line of the monochrome underline

struct CellLook {
  uint8_t foreground = kLightGrey;
  uint8_t background = kBlack;
  bool underline = false;
};

// Bit 7 is dropped, so 1Eh and 9Eh both give colour 14 on colour 1, and the background stays
// within 0 to 7.
CellLook ColourLook(uint8_t attr) {
  return CellLook{static_cast<uint8_t>(attr & 0x0F), static_cast<uint8_t>((attr >> 4) & 0x07),
                  false};
}

// The monochrome adapter knows shades, not colours: 70h is reverse video,
// foreground 0 on background 0 (or 7 on 7) hides the character, foreground
// 1 underlines, and bit 3 brightens.
CellLook MonochromeLook(uint8_t attr) {
  const uint8_t fore = attr & 0x07;
  const uint8_t back = (attr >> 4) & 0x07;
  const uint8_t bright = (attr & 0x08) ? kWhite : kLightGrey;
  // Reverse video must be tested before the plain foreground 0 below, which would hide it.
  // Attributes that match none of the three tests get a black background: 09h is white,
  // underlined.
  if (back == 7 && fore == 0) return CellLook{kBlack, kLightGrey, false};
  if (back == 7 && fore == 7) return CellLook{kLightGrey, kLightGrey, false};
  if (fore == 0) return CellLook{kBlack, kBlack, false};
  return CellLook{bright, kBlack, fore == 1};
}

bool IsLineGraphic(uint8_t ch) {
  return ch >= 0xC0 && ch <= 0xDF;
}

}  // namespace

CursorLines CursorScanLines(uint8_t start, uint8_t end) {
  int first = start & 0x1F;
  int last = end & 0x1F;
  if (first < 8 && last < 8) {
    const bool underline = last == first + 1;
    last = last * 2 + 1;
    first = underline ? last - 1 : first * 2;
  }
  return CursorLines{std::min(first, CodePageFont::kHeight - 1),
                     std::min(last, CodePageFont::kHeight - 1)};
}

Picture RenderScreen(const sim::Screen& screen, const CodePageFont& font,
                     const RenderOptions& options) {
  // Every width but 8 counts as 9, so 80 x 25 cells normally make 720 x 400 pixels.
  const int cell_width = options.cell_width == 8 ? 8 : 9;
  constexpr int kCellHeight = CodePageFont::kHeight;
  Picture picture;
  picture.width = screen.columns * cell_width;
  picture.height = screen.rows * kCellHeight;
  picture.pixels.assign(static_cast<size_t>(picture.width * picture.height), kBlack);
  const bool monochrome = screen.mode == kMonochromeMode;
  for (int row = 0; row < screen.rows; ++row) {
    for (int col = 0; col < screen.columns; ++col) {
      // A screen put together by hand may hold fewer cells than its size
      // says; the missing ones are drawn blank rather than read past the end.
      const size_t at = static_cast<size_t>((row * screen.columns + col) * 2);
      const bool present = at + 1 < screen.cells.size();
      const uint8_t ch = present ? screen.cells[at] : 0x20;
      const uint8_t attr = present ? screen.cells[at + 1] : 0x07;
      const CellLook look = monochrome ? MonochromeLook(attr) : ColourLook(attr);
      uint8_t* cell =
          &picture
               .pixels[static_cast<size_t>(row * kCellHeight * picture.width + col * cell_width)];
      for (int y = 0; y < kCellHeight; ++y) {
        uint8_t* line = cell + y * picture.width;
        const bool underline = look.underline && y == kUnderlineLine;
        for (int x = 0; x < CodePageFont::kWidth; ++x) {
          line[x] = underline || font.Pixel(ch, x, y) ? look.foreground : look.background;
        }
        if (cell_width == 9) {
          // The font has only eight columns. Line graphics repeat their eighth in the ninth so
          // that horizontal lines join up between cells; for other characters it stays background,
          // as a gap.
          const bool ninth = underline || (IsLineGraphic(ch) && font.Pixel(ch, 7, y));
          line[8] = ninth ? look.foreground : look.background;
        }
      }
    }
  }
  const bool cursor_on_screen = screen.cursor_col >= 0 && screen.cursor_col < screen.columns &&
                                screen.cursor_row >= 0 && screen.cursor_row < screen.rows;
  const size_t cursor_at =
      static_cast<size_t>((screen.cursor_row * screen.columns + screen.cursor_col) * 2);
  if (screen.cursor_visible && cursor_on_screen && cursor_at + 1 < screen.cells.size()) {
    const uint8_t attr = screen.cells[cursor_at + 1];
    const CellLook look = monochrome ? MonochromeLook(attr) : ColourLook(attr);
    const CursorLines lines = CursorScanLines(screen.cursor_start, screen.cursor_end);
    // A start line below the end line draws nothing, as the loop does not run.
    for (int y = lines.first; y <= lines.last; ++y) {
      uint8_t* line = &picture.pixels[static_cast<size_t>(
          (screen.cursor_row * kCellHeight + y) * picture.width + screen.cursor_col * cell_width)];
      // The whole cell width is filled with the character's own foreground, covering the glyph on
      // these lines.
      std::fill(line, line + cell_width, look.foreground);
    }
  }
  return picture;
}

}  // namespace picture

namespace picture {

Picture Scaled(const Picture& picture, int scale) {
  // Zero and negative scales give an unchanged copy too; those above 8 count as 8.
  if (scale <= 1) return picture;
  scale = std::min(scale, 8);
  Picture big;
  big.width = picture.width * scale;
  big.height = picture.height * scale;
  big.pixels.reserve(static_cast<size_t>(big.width) * static_cast<size_t>(big.height));
  std::vector<uint8_t> row;
  for (int y = 0; y < picture.height; ++y) {
    row.clear();
    for (int x = 0; x < picture.width; ++x)
      row.insert(row.end(), static_cast<size_t>(scale), picture.At(x, y));
    // The widened row is built once and repeated, so at scale 2 one pixel becomes a 2 x 2 block.
    for (int i = 0; i < scale; ++i) big.pixels.insert(big.pixels.end(), row.begin(), row.end());
  }
  return big;
}

}  // namespace picture
