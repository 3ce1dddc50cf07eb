/*
 * Renders hand-made text screens and compares single pixels, whole cells and picture sizes with
 * expected palette indexes. Most tests start from BlankScreen, change a few cells with Put, and
 * pass the result to RenderScreen with the shared VGA font. Mismatch compares one cell with a
 * drawing made of '#' and '.', so a failure lists the wrong pixels. Cursor shapes are checked
 * twice, as numbers from CursorScanLines and as drawn pixels, and mode 7 has its own rules for
 * attributes.
 */
#include "picture/render.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace picture {
namespace {

// The font is loaded on the first call and kept for the whole program, so the reference stays
// valid. The check runs on each call, so every test that uses a font that failed to load reports
// it.
const CodePageFont& VgaFont() {
  static const FontLoad load = LoadVgaFont();
  EXPECT_TRUE(load.ok) << load.error;
  return load.font;
}

// Every cell is a space in grey on black (attribute 07h) and the cursor is off, so whatever else
// appears in a picture comes from the test's own changes. Mode 3 is colour text; the monochrome
// test passes 7.
sim::Screen BlankScreen(int rows = 25, int columns = 80, uint8_t mode = 3) {
  sim::Screen screen;
  screen.mode = mode;
  screen.rows = rows;
  screen.columns = columns;
  screen.cells.clear();
  for (int i = 0; i < rows * columns; ++i) screen.cells.insert(screen.cells.end(), {0x20, 0x07});
  screen.cursor_visible = false;
  return screen;
}

// Cells lie row by row, two bytes each. Column 3 of row 2 on 80 columns is cell 163, so its
// character is at byte 326 and its attribute at 327. The position is not checked and must lie on
// the screen.
void Put(sim::Screen& screen, int col, int row, uint8_t ch, uint8_t attr) {
  screen.cells[static_cast<size_t>((row * screen.columns + col) * 2)] = ch;
  screen.cells[static_cast<size_t>((row * screen.columns + col) * 2 + 1)] = attr;
}

// A cell as '#' for foreground and '.' for background pixels, line by line.
using Art = std::array<const char*, 16>;

// Returns one line of text for each wrong pixel, and an empty string when the cell matches. x0 and
// y0 are the cell's top left pixel in the picture, and each line of `art` needs at least `width`
// characters.
std::string Mismatch(const Picture& picture, int x0, int y0, int width, const Art& art,
                     uint8_t fore, uint8_t back) {
  std::string out;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t want = art[static_cast<size_t>(y)][x] == '#' ? fore : back;
      const uint8_t got = picture.At(x0 + x, y0 + y);
      if (got != want) {
        out += "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is colour " +
               std::to_string(got) + ", not " + std::to_string(want) + "\n";
      }
    }
  }
  return out;
}

struct CellCase {
  const char* what;
  uint8_t ch;
  // The low four bits pick the foreground and the next three the background: 1Eh is colour Eh on
  // 1. The top bit means blink and adds nothing to the background, so CEh gives 4, not Ch.
  uint8_t attr;
  uint8_t fore;  // palette index expected for set pixels
  uint8_t back;
  Art art;  // 9 pixels a line
};

// clang-format off
const CellCase kCells[] = {
    {"letter, yellow on blue; the ninth column is background", 'A', 0x1E, 0xE, 0x1,
     {".........", ".........", "...#.....", "..###....", ".##.##...", "##...##..", "##...##..",
      "#######..", "##...##..", "##...##..", "##...##..", "##...##..", ".........", ".........",
      ".........", "........."}},
    {"single line, white on red, carried into the ninth column", 0xC4, 0x4F, 0xF, 0x4,
     {".........", ".........", ".........", ".........", ".........", ".........", ".........",
      "#########", ".........", ".........", ".........", ".........", ".........", ".........",
      ".........", "........."}},
    {"double corner, bright white on black", 0xC9, 0x0F, 0xF, 0x0,
     {".........", ".........", ".........", ".........", ".........", ".........", "..#######",
      "..##.....", "..##.####", "..##.##..", "..##.##..", "..##.##..", "..##.##..", "..##.##..",
      "..##.##..", "..##.##.."}},
    // This font's upper half block is seven lines high.
    {"upper half block with blink: background red, not light red", 0xDF, 0xCE, 0xE, 0x4,
     {"#########", "#########", "#########", "#########", "#########", "#########", "#########",
      ".........", ".........", ".........", ".........", ".........", ".........", ".........",
      ".........", "........."}},
    {"shade: not a line-drawing character, so no ninth column", 0xB1, 0x07, 0x7, 0x0,
     {".#.#.#.#.", "#.#.#.#..", ".#.#.#.#.", "#.#.#.#..", ".#.#.#.#.", "#.#.#.#..", ".#.#.#.#.",
      "#.#.#.#..", ".#.#.#.#.", "#.#.#.#..", ".#.#.#.#.", "#.#.#.#..", ".#.#.#.#.", "#.#.#.#..",
      ".#.#.#.#.", "#.#.#.#.."}},
    {"blank, light green on green", ' ', 0x2A, 0xA, 0x2,
     {".........", ".........", ".........", ".........", ".........", ".........", ".........",
      ".........", ".........", ".........", ".........", ".........", ".........", ".........",
      ".........", "........."}},
};
// clang-format on

TEST(RenderTest, CellPixelsShowGlyphAndColours) {
  for (const CellCase& c : kCells) {
    sim::Screen screen = BlankScreen();
    // With cells of 9 x 16 pixels, column 3 of row 2 begins at pixel (27, 32).
    Put(screen, 3, 2, c.ch, c.attr);
    const Picture picture = RenderScreen(screen, VgaFont());
    EXPECT_EQ(Mismatch(picture, 3 * 9, 2 * 16, 9, c.art, c.fore, c.back), "") << c.what;
    // The neighbours keep their own look: grey on black blanks.
    EXPECT_EQ(picture.At(2 * 9 + 8, 2 * 16 + 7), 0x0) << c.what;
    EXPECT_EQ(picture.At(4 * 9, 2 * 16 + 7), 0x0) << c.what;
  }
}

TEST(RenderTest, EightPixelCellsDropTheNinthColumn) {
  sim::Screen screen = BlankScreen();
  Put(screen, 1, 0, 0xC4, 0x4F);
  Put(screen, 2, 0, 0xDB, 0x01);
  const Picture picture = RenderScreen(screen, VgaFont(), RenderOptions{8});
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(picture.At(8 + x, 7), 0xF) << x;
    EXPECT_EQ(picture.At(8 + x, 6), 0x4) << x;
  }
  // Two cells of 8 pixels put the block at x = 16; with nine-pixel cells it would start at 18.
  EXPECT_EQ(picture.At(16, 0), 0x1);  // the block starts right after
}

TEST(RenderTest, PictureSizeFollowsRowsColumnsAndCellWidth) {
  struct Case {
    int rows, columns, cell_width, width, height;
  };
  // Width is columns times cell width and height is rows times 16, so 40 columns of 9 pixels give
  // 360.
  const Case cases[] = {
      {25, 80, 9, 720, 400}, {50, 80, 9, 720, 800}, {25, 80, 8, 640, 400},
      {50, 80, 8, 640, 800}, {25, 40, 9, 360, 400},
  };
  for (const Case& c : cases) {
    const Picture picture =
        RenderScreen(BlankScreen(c.rows, c.columns), VgaFont(), RenderOptions{c.cell_width});
    EXPECT_EQ(picture.width, c.width) << c.rows << " rows, " << c.cell_width << " wide";
    EXPECT_EQ(picture.height, c.height) << c.rows << " rows, " << c.cell_width << " wide";
    EXPECT_EQ(picture.pixels.size(), static_cast<size_t>(c.width * c.height));
  }
}

TEST(RenderTest, CellsMissingFromAHandMadeScreenAreBlank) {
  sim::Screen screen = BlankScreen();
  Put(screen, 0, 0, 0xDB, 0x1E);
  // The full block in cell 0 survives the cut, so the test sees both a kept cell and, in the
  // bottom right corner, a missing one.
  screen.cells.resize(2 * 10);  // ten cells of 2000
  screen.cursor_visible = true;
  screen.cursor_row = 24;  // on a missing cell
  const Picture picture = RenderScreen(screen, VgaFont());
  EXPECT_EQ(picture.height, 400);
  EXPECT_EQ(picture.At(0, 0), 0xE);
  EXPECT_EQ(picture.At(719, 399), 0x0);
}

TEST(RenderTest, CursorScanLinesInTheSixteenLineCell) {
  struct Case {
    uint8_t start, end;
    int first, last;
    const char* what;
  };
  // Shapes meant for an 8-line cell are stretched to 16 lines: 4 to 7 becomes 8 to 15. The
  // underline 6 to 7 is the exception, moved to the bottom at its old thickness, as doubling would
  // make it four lines, 12 to 15. In 26h the hiding bit is 20h; without it the start is 6, the
  // same underline.
  const Case cases[] = {
      {6, 7, 14, 15, "the colour BIOS's underline stays two lines"},
      {0, 7, 0, 15, "a CGA block fills the cell"},
      {4, 7, 8, 15, "a CGA half block fills the lower half"},
      {13, 14, 13, 14, "a VGA shape is taken as it is"},
      {11, 12, 11, 12, "the monochrome underline"},
      {0, 15, 0, 15, "a VGA block"},
      {0x26, 0x07, 14, 15, "the hiding bit is not a scan line"},
      {30, 31, 15, 15, "lines past the cell are clipped"},
  };
  for (const Case& c : cases) {
    const CursorLines lines = CursorScanLines(c.start, c.end);
    EXPECT_EQ(lines.first, c.first) << c.what;
    EXPECT_EQ(lines.last, c.last) << c.what;
  }
}

TEST(RenderTest, VisibleCursorIsDrawnInTheCellForeground) {
  sim::Screen screen = BlankScreen(50);
  // A space has no pixels of its own, so every foreground pixel in this cell comes from the
  // cursor. Row 40 also lies beyond the 25 rows of the default screen.
  Put(screen, 5, 40, ' ', 0x1E);
  screen.cursor_col = 5;
  screen.cursor_row = 40;
  screen.cursor_start = 6;
  screen.cursor_end = 7;
  screen.cursor_visible = true;
  const Picture picture = RenderScreen(screen, VgaFont());
  const Art underline = {".........", ".........", ".........", ".........",
                         ".........", ".........", ".........", ".........",
                         ".........", ".........", ".........", ".........",
                         ".........", ".........", "#########", "#########"};
  EXPECT_EQ(Mismatch(picture, 5 * 9, 40 * 16, 9, underline, 0xE, 0x1), "");

  screen.cursor_visible = false;
  const Picture hidden = RenderScreen(screen, VgaFont());
  // The cell's bottom line, which the cursor covered a moment ago, is back to the blue background.
  EXPECT_EQ(hidden.At(5 * 9, 40 * 16 + 15), 0x1);

  // A cursor parked below the last row, as programs do to hide it, draws nothing.
  screen.cursor_visible = true;
  // Rows count from 0, so on 50 rows this is the first one below the screen.
  screen.cursor_row = 50;
  const Picture parked = RenderScreen(screen, VgaFont());
  EXPECT_EQ(parked.pixels, hidden.pixels);
}

TEST(RenderTest, MonochromeModeShowsShadesUnderlineAndReverse) {
  struct Case {
    uint8_t attr;
    uint8_t fore, back;
    bool underline;
    const char* what;
  };
  // Attributes 01h and 09h share the low three bits 001, which ask for the underline, while 08h
  // makes the text bright. 1Eh has its bright bit set but other low bits, so it is bright without
  // a line, and its blue background turns black.
  const Case cases[] = {
      {0x07, 0x7, 0x0, false, "normal"},
      {0x0F, 0xF, 0x0, false, "bright"},
      {0x70, 0x0, 0x7, false, "reverse"},
      {0x01, 0x7, 0x0, true, "underline"},
      {0x09, 0xF, 0x0, true, "bright underline"},
      {0x00, 0x0, 0x0, false, "hidden"},
      {0x1E, 0xF, 0x0, false, "colours show as bright on black"},
  };
  for (const Case& c : cases) {
    sim::Screen screen = BlankScreen(25, 80, 7);
    Put(screen, 0, 0, 0xDB, c.attr);
    Put(screen, 1, 0, ' ', c.attr);
    const Picture picture = RenderScreen(screen, VgaFont());
    EXPECT_EQ(picture.At(0, 0), c.fore) << c.what;
    EXPECT_EQ(picture.At(9, 0), c.back) << c.what;
    EXPECT_EQ(picture.At(9, 14), c.underline ? c.fore : c.back) << c.what;
    EXPECT_EQ(picture.At(17, 14), c.underline ? c.fore : c.back) << c.what << ", ninth column";
  }
}

}  // namespace
}  // namespace picture
