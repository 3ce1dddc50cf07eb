/*
 * Feeds hand-written captures and screen dumps to the parsers and compares the cells they give
 * with exact values. Text as tmux prints it goes through ParseTmuxCapture to an 80 by 25 grid of
 * PC characters and attributes, or through ParseTmuxPane to a pane that still has its own colours
 * and UTF-8 text. The two file parsers fill a HostScreen and return false for data that is too
 * short. Neither tmux nor a console is needed.
 */
#include "term/host/host_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace term {
namespace {

// A cell is two bytes, the character and then its attribute, in rows of 80: column 4 of row 1
// starts at byte (80 + 4) * 2 = 168. A column past 79 would read from the next row.
uint8_t Char(const std::vector<uint8_t>& cells, int col, int row) {
  return cells[static_cast<size_t>((row * 80 + col) * 2)];
}
uint8_t Attr(const std::vector<uint8_t>& cells, int col, int row) {
  return cells[static_cast<size_t>((row * 80 + col) * 2 + 1)];
}

TEST(TmuxCapture, PlainTextIsGreyOnBlack) {
  const std::vector<uint8_t> cells = ParseTmuxCapture("$ ls\nfile\n");
  ASSERT_EQ(cells.size(), 4000u);
  EXPECT_EQ(Char(cells, 0, 0), '$');
  EXPECT_EQ(Char(cells, 3, 0), 's');
  EXPECT_EQ(Attr(cells, 3, 0), 0x07);
  EXPECT_EQ(Char(cells, 0, 1), 'f');
  EXPECT_EQ(Char(cells, 4, 1), ' ');
  EXPECT_EQ(Char(cells, 0, 24), ' ');
  EXPECT_EQ(Attr(cells, 79, 24), 0x07);
}

TEST(TmuxCapture, ColoursBecomeTheNearestAttribute) {
  struct Case {
    const char* sgr;
    uint8_t attr;
  };
  // Bold adds 8 to the foreground, so red 4 becomes 0x0C, and blinking sets bit 7, so green 2
  // becomes 0x82. The background is the high nibble: 44 is ANSI blue, PC colour 1, which with
  // bright yellow (14) makes 0x1E.
  const Case kCases[] = {
      {"\x1b[31m", 0x04},              // ANSI red is PC red (4)
      {"\x1b[34m", 0x01},              // ANSI blue is PC blue (1)
      {"\x1b[1;31m", 0x0C},            // bold red shows bright
      {"\x1b[93m\x1b[44m", 0x1E},      // bright yellow on blue
      {"\x1b[5;32m", 0x82},            // blinking green
      {"\x1b[7m", 0x70},               // reverse video
      {"\x1b[38;5;203m", 0x0C},        // 256-colour light red
      {"\x1b[48;5;21m", 0x17},         // 256-colour blue background
      {"\x1b[38;2;0;170;170m", 0x03},  // true colour cyan
      {"\x1b[31m\x1b[0m", 0x07},       // reset
      {"\x1b[31m\x1b[39m", 0x07},      // default foreground
  };
  for (const Case& c : kCases) {
    const std::vector<uint8_t> cells = ParseTmuxCapture(std::string(c.sgr) + "X");
    // The + 1 skips the Esc, so that a failure message does not colour the terminal it is printed
    // on.
    EXPECT_EQ(Char(cells, 0, 0), 'X') << c.sgr + 1;
    EXPECT_EQ(Attr(cells, 0, 0), c.attr) << c.sgr + 1;
  }
}

TEST(TmuxCapture, CharactersMapToCodePage437) {
  const std::vector<uint8_t> cells = ParseTmuxCapture("\u2554\u2550\u00e9\u2603\xff!");
  EXPECT_EQ(Char(cells, 0, 0), 0xC9);
  EXPECT_EQ(Char(cells, 1, 0), 0xCD);
  EXPECT_EQ(Char(cells, 2, 0), 0x82);
  EXPECT_EQ(Char(cells, 3, 0), '?');  // not in the code page
  EXPECT_EQ(Char(cells, 4, 0), '?');  // not UTF-8
  EXPECT_EQ(Char(cells, 5, 0), '!');
}

TEST(TmuxCapture, WideCharactersKeepTheirTwoColumns) {
  // As tmux prints them: a wide character, then the next one, no padding;
  // a combining mark after its letter.
  const std::vector<uint8_t> cells = ParseTmuxCapture("a\u4e2d\u6587b\uff21\u3000c e\u0301z|");
  // Each Chinese character gives two question marks. The full-width A becomes a plain A and a
  // blank, the wide space two more blanks, and the accent after the e takes no cell.
  const std::string expected = "a????bA   c ez|";
  for (size_t col = 0; col < expected.size(); ++col) {
    EXPECT_EQ(Char(cells, static_cast<int>(col), 0), static_cast<uint8_t>(expected[col])) << col;
  }
  // A wide character that would cross the pane's edge takes no cells.
  const HostPane pane = ParseTmuxPane(std::string(79, 'x') + "\u4e2dy\nz", 80, 2);
  // The 79 x's fill columns 0 to 78, so the wide character would need columns 79 and 80. The y
  // after it does not slip into the free cell either.
  EXPECT_EQ(pane.At(79, 0)->text, " ");
  EXPECT_EQ(pane.At(0, 1)->text, "z");
  const HostPane kept = ParseTmuxPane("\u4e2d\x1b[1;38;5;208;48;2;1;2;3me\u0301", 10, 1);
  EXPECT_TRUE(kept.At(0, 0)->wide);
  EXPECT_EQ(kept.At(1, 0)->text, "");
  EXPECT_EQ(kept.At(2, 0)->text, "e\u0301");
  EXPECT_EQ(kept.At(2, 0)->fg, 208);
  EXPECT_EQ(kept.At(2, 0)->bg, kRgb | 0x010203);
  EXPECT_EQ(kept.At(2, 0)->flags, HostCell::kBold);
}

TEST(HostRegion, EndsAtTheCursorsRowFromTheLeftEdge) {
  struct Case {
    int columns, rows, cursor_col, cursor_row;
    int origin_col, origin_row;
  };
  // The origin is the cursor less 79 columns and 24 rows, but not below 0: a cursor at 100, 39
  // gives 21, 15.
  const Case kCases[] = {
      {80, 24, 5, 23, 0, 0},       // a small pane: its top-left corner
      {120, 40, 2, 30, 0, 6},      // rows 6..30 end at the cursor's
      {120, 40, 2, 10, 0, 0},      // the cursor near the top: the top rows
      {120, 40, 100, 39, 21, 15},  // far right and at the bottom
      {200, 60, 150, 59, 71, 35},
  };
  for (const Case& c : kCases) {
    int col = -1;
    int row = -1;
    RegionAroundCursor(c.columns, c.rows, c.cursor_col, c.cursor_row, col, row);
    EXPECT_EQ(col, c.origin_col) << c.columns << "x" << c.rows;
    EXPECT_EQ(row, c.origin_row) << c.columns << "x" << c.rows;
  }
}

TEST(TmuxCapture, ClipsToEightyByTwentyFive) {
  std::string text;
  for (int row = 0; row < 30; ++row)
    text += std::string(100, static_cast<char>('A' + row % 26)) + "\n";
  const std::vector<uint8_t> cells = ParseTmuxCapture(text);
  ASSERT_EQ(cells.size(), 4000u);
  EXPECT_EQ(Char(cells, 79, 0), 'A');
  EXPECT_EQ(Char(cells, 79, 24), 'Y');
}

TEST(TmuxCapture, OtherSequencesTakeNoCells) {
  const std::vector<uint8_t> cells =
      ParseTmuxCapture("\x1b]8;;http://x\x1b\\a\x1b]8;;\x1b\\b\x1b[?25hc");
  EXPECT_EQ(Char(cells, 0, 0), 'a');
  EXPECT_EQ(Char(cells, 1, 0), 'b');
  EXPECT_EQ(Char(cells, 2, 0), 'c');
}

TEST(HostScreenFiles, VcsaHeaderGivesCursor) {
  std::string data = {static_cast<char>(25), static_cast<char>(80), static_cast<char>(5),
                      static_cast<char>(7)};
  // The braces matter: with parentheses the string would be 90 copies ('Z' as a count) of 0x1F.
  for (int i = 0; i < 80 * 25; ++i) data += std::string{'Z', static_cast<char>(0x1F)};
  HostScreen s;
  ASSERT_TRUE(ParseVcsa(data, s));
  EXPECT_EQ(s.cursor_col, 5);
  EXPECT_EQ(s.cursor_row, 7);
  EXPECT_EQ(s.cells[0], 'Z');
  EXPECT_EQ(s.cells[1], 0x1F);
  EXPECT_FALSE(ParseVcsa(data.substr(0, 100), s));
}

TEST(HostScreenFiles, RawScreenFileWithAndWithoutCursor) {
  std::string cells(4000, 'x');
  HostScreen s;
  ASSERT_TRUE(ParseScreenFile(cells, s));
  EXPECT_EQ(s.cursor_col, 0);
  // The two bytes after the 4000 of the cells are the cursor's column and then its row.
  ASSERT_TRUE(ParseScreenFile(cells + "\x09\x0b", s));
  EXPECT_EQ(s.cursor_col, 9);
  EXPECT_EQ(s.cursor_row, 11);
  EXPECT_FALSE(ParseScreenFile(cells.substr(1), s));
}

TEST(HostScreenFiles, NearestColour) {
  EXPECT_EQ(NearestPcColour(0, 0, 0), 0);
  EXPECT_EQ(NearestPcColour(255, 255, 255), 15);
  EXPECT_EQ(NearestPcColour(170, 85, 0), 6);
  EXPECT_EQ(NearestPcColour(200, 200, 200), 7);
  // Pure blue 238 is 68 away from the PC's blue (170), while bright blue (85, 85, 255) differs in
  // all three parts.
  EXPECT_EQ(NearestPcColour(0, 0, 238), 1);
}

}  // namespace
}  // namespace term
