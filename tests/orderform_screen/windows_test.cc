/*
 * Runs window opening and closing on an emulated text-mode PC and compares the resulting screen
 * memory, cursor and run-time state with worked-out values. A test prepares a host screen in
 * RigSetup, builds a Rig from it and passes a program to Run; inside, WindowModule needs Init
 * before OpenWindow. OpenWindow saves the cells it will cover, draws frame, title and shadow, and
 * makes the interior the current text window, which CloseWindow undoes from the same WindowRecord.
 * Checks after Run read the rig's final screen, so whatever lives only during the run is copied
 * out through captured variables.
 */
#include "orderform/screen/windows.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/rig.h"
#include "testing/screen_text.h"
#include "testing/screens.h"
#include "testing/test_names.h"

namespace orderform_test {
namespace {

using testlib::AttrPicture;
using testlib::Chars;
using testlib::FilledScreen;
using testlib::Glyphs;
using testlib::Region;
using testlib::Rig;
using testlib::RigSetup;
using testlib::VariedHostScreen;

using orderform::screen::kBlankStyle;
using orderform::screen::kDoubleLineStyle;
using orderform::screen::kSingleLineStyle;
using orderform::screen::WindowModule;
using orderform::screen::WindowRecord;
using namespace pc::colour;

// 31 characters including the blank at either end, which keep the words clear of the frame line.
constexpr std::string_view kTitle31 = " Print Quillamonder Order Form ";

// Takes columns and rows counted from 1 and gives the byte offset of the character in an 80-column
// screen; the attribute is the byte after it. Column 8 of row 12 gives (11 * 80 + 7) * 2 = 1774.
size_t CellIndex(int col, int row) {
  return static_cast<size_t>(((row - 1) * 80 + (col - 1)) * 2);
}

std::string Repeated(int count, uint8_t ch) {
  return std::string(static_cast<size_t>(count), static_cast<char>(ch));
}

// Interior columns 11..68 and row 13 grow to a frame of 8..71 by 12..14, three columns out at the
// sides and one row above and below. The shadow adds two columns on the right and one row at the
// bottom, so 8..73 by 12..15 has to be saved.
TEST(OpenWindow, OpensThePromptWindow) {
  RigSetup setup;
  setup.machine.screen = VariedHostScreen();
  Rig rig(setup);
  // The untouched host screen, against which both the saved buffer and the final screen are
  // compared.
  const std::vector<uint8_t> before = setup.machine.screen;
  WindowRecord win;
  std::vector<uint8_t> saved;
  runtime::RunTime::WindowCorners corners;
  int where_x = 0;
  int where_y = 0;
  rig.Run([&](runtime::RunTime& rt) {
    WindowModule windows(rt);
    windows.Init();
    windows.OpenWindow(win, kSingleLineStyle, 11, 13, 68, 13, kWhite, kRed, kWhite, kRed, kTitle31);
    // Copied while the program still runs, so that the checks below do not depend on the buffer
    // outliving the run.
    saved.assign(reinterpret_cast<const uint8_t*>(win.Buffer),
                 reinterpret_cast<const uint8_t*>(win.Buffer) + win.BufferSize);
    corners = rt.window();
    where_x = rt.WhereX();
    where_y = rt.WhereY();
  });

  EXPECT_EQ(win.Left, 8);
  EXPECT_EQ(win.Top, 12);
  EXPECT_EQ(win.Right, 73);
  EXPECT_EQ(win.Bottom, 15);
  // 66 columns of two bytes make 132 bytes a row, and four rows make 528. It is an ASSERT because
  // the loop below indexes the copy by these numbers.
  ASSERT_EQ(win.BufferSize, 528);
  // The buffer holds rows 12..15, columns 8..73, exactly as they were.
  for (int row = 12; row <= 15; ++row) {
    for (int i = 0; i < 132; ++i) {
      ASSERT_EQ(saved[static_cast<size_t>((row - 12) * 132 + i)],
                before[CellIndex(8, row) + static_cast<size_t>(i)])
          << "row " << row << " byte " << i;
    }
  }

  // Frame rows 12 to 14, columns 8 to 71, with the title over the top line
  // at columns 24..54, all white on red.
  const Region frame{8, 12, 71, 14};
  EXPECT_EQ(Glyphs(rig.screen(), frame),
            " ┌────────────── Print Quillamonder Order Form ───────────────┐ \n"
            " │                                                            │ \n"
            " └────────────────────────────────────────────────────────────┘ \n");
  EXPECT_EQ(AttrPicture(rig.screen(), frame, {{0x4F, '#'}}),
            "################################################################\n"
            "################################################################\n"
            "################################################################\n");

  // Shadow: row 15 columns 10..73 and columns 72..73 of rows 13 and 14 keep
  // their characters and lose all but the foreground's colour bits.
  const std::vector<uint8_t> after = rig.Cells();
  // Masking with 07h drops the background, intensity and blink bits, so the cell turns to dim text
  // on black while its character stays.
  auto expect_shadow = [&](int col, int row) {
    EXPECT_EQ(after[CellIndex(col, row)], before[CellIndex(col, row)]) << col << "," << row;
    EXPECT_EQ(after[CellIndex(col, row) + 1], before[CellIndex(col, row) + 1] & 0x07)
        << col << "," << row;
  };
  // The shadow is the frame moved two columns right and one row down: 8..71 becomes 10..73, and
  // row 14 becomes row 15.
  for (int col = 10; col <= 73; ++col) expect_shadow(col, 15);
  for (int row = 13; row <= 14; ++row) {
    expect_shadow(72, row);
    expect_shadow(73, row);
  }
  // The corners of the saved rectangle outside frame and shadow keep their look.
  for (const auto& [col, row] : {std::pair{72, 12}, {73, 12}, {8, 15}, {9, 15}}) {
    EXPECT_EQ(after[CellIndex(col, row)], before[CellIndex(col, row)]);
    EXPECT_EQ(after[CellIndex(col, row) + 1], before[CellIndex(col, row) + 1]);
  }
  // Nothing outside the saved rectangle changed.
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (row >= 12 && row <= 15 && col >= 8 && col <= 73) continue;
      ASSERT_EQ(after[CellIndex(col, row)], before[CellIndex(col, row)]) << col << "," << row;
      ASSERT_EQ(after[CellIndex(col, row) + 1], before[CellIndex(col, row) + 1]);
    }
  }

  // The corners count from 0, with the row in the high byte: interior column 11 of row 13 is
  // stored as row 12, column 10.
  EXPECT_EQ(corners.top_left, (12 << 8) | 10);
  EXPECT_EQ(corners.bottom_right, (12 << 8) | 67);
  // WhereX and WhereY count from 1 within the current window, so the interior's first cell is (1,
  // 1) here, while the machine's own cursor below is counted from 0 across the whole screen.
  EXPECT_EQ(where_x, 1);
  EXPECT_EQ(where_y, 1);
  EXPECT_EQ(rig.machine().View().cursor_col, 10);
  EXPECT_EQ(rig.machine().View().cursor_row, 12);
  // The window's colours stay current after opening: background 4 in the high half and foreground
  // 0Fh in the low half, so text written next matches the interior.
  EXPECT_EQ(rig.run_time().text_attr(), 0x4F);
}

struct TitleCase {
  uint8_t style;
  size_t length;
  int column;  // where the title starts; 0: not drawn
};

// GoogleTest finds this by argument lookup and uses it to print the parameter when a case fails;
// it must stay in the namespace of TitleCase.
void PrintTo(const TitleCase& c, std::ostream* os) {
  *os << "style " << static_cast<int>(c.style) << " length " << c.length;
}

// Interior columns 11..20 (10 cells): the line layout's frame is 8..23, the
// blank layout's 9..22.
class TitlePlacement : public testing::TestWithParam<TitleCase> {};

// Reads the top frame row, row 4, and checks characters and colours separately, as a title could
// land in the right place with the frame's attribute or the other way round.
TEST_P(TitlePlacement, CentresOrLeavesOut) {
  const TitleCase c = GetParam();
  Rig rig;
  std::string title;
  // Successive letters make a shifted or cut title visible, which a repeated character would not.
  for (size_t i = 0; i < c.length; ++i) title.push_back(static_cast<char>('a' + i));
  rig.Run([&](runtime::RunTime& rt) {
    WindowModule windows(rt);
    windows.Init();
    WindowRecord win;
    windows.OpenWindow(win, c.style, 11, 5, 20, 6, kWhite, kBlue, kYellow, kRed, title);
  });
  const bool line = c.style == 1;
  const int first = line ? 8 : 9;
  const int last = line ? 23 : 22;
  // The line layout is 16 cells, a blank outside either corner; the blank layout is 14 cells with
  // nothing but blanks.
  std::string want = line ? " \xDA" + Repeated(12, 0xC4) + "\xBF " : std::string(14, ' ');
  // The screen column becomes an offset into the row. The 12-character title at column 9 goes to
  // offset 1, over the left corner, and ends at column 20, leaving the line at 21 and the right
  // corner at 22.
  if (c.column != 0) want.replace(static_cast<size_t>(c.column - first), title.size(), title);
  EXPECT_EQ(Chars(rig.screen(), 4, first, last), want);
  for (int col = first; col <= last; ++col) {
    const bool in_title =
        c.column != 0 && col >= c.column && col < c.column + static_cast<int>(c.length);
    // Yellow on red (4Eh) under the title, white on blue (1Fh) elsewhere. A title left out must
    // leave no cell in its own colours.
    EXPECT_EQ(rig.Attr(col, 4), in_title ? 0x4E : 0x1F) << "column " << col;
  }
}

// From length 2 up, a drawn title starts at the middle less half its length, rounded down: 15 -
// 12/2 = 9, 15 - 3/2 = 14 and, in the blank layout, 15 - 10/2 = 10. Length 1 does not follow this
// and starts at 14.
INSTANTIATE_TEST_SUITE_P(Cases, TitlePlacement,
                         testing::Values(TitleCase{1, 12, 9},   // the longest: width + 2
                                         TitleCase{1, 13, 0},   // one more: left out whole
                                         TitleCase{1, 0, 0},    // empty: the line stays whole
                                         TitleCase{1, 1, 14},   // one left of the middle (15)
                                         TitleCase{1, 2, 14},   // the same column
                                         TitleCase{1, 3, 14},   //
                                         TitleCase{1, 4, 13},   //
                                         TitleCase{0, 10, 10},  // blank layout: width
                                         TitleCase{0, 11, 0}),
                         testlib::PrintedName());

// The parameter is the style number handed to OpenWindow.
class BlankLayout : public testing::TestWithParam<uint8_t> {};

TEST_P(BlankLayout, UsesBlanksAndTheNarrowerRectangle) {
  const uint8_t style = GetParam();
  RigSetup setup;
  // A uniform screen with a visible character shows at once which cells were blanked and which
  // kept their contents.
  setup.machine.screen = FilledScreen('#', 0x5B);
  Rig rig(setup);
  WindowRecord win;
  rig.Run([&](runtime::RunTime& rt) {
    WindowModule windows(rt);
    windows.Init();
    windows.OpenWindow(win, style, 11, 5, 20, 6, kYellow, kGreen, kWhite, kBlack, "");
  });
  // The blank frame reaches only two columns beyond the interior: 11 - 2 = 9 on the left and 20 +
  // 2 = 22 on the right, plus two shadow columns for 24.
  EXPECT_EQ(win.Left, 9);
  EXPECT_EQ(win.Right, 24);
  EXPECT_EQ(win.Top, 4);
  EXPECT_EQ(win.Bottom, 8);
  EXPECT_EQ(win.BufferSize, 16 * 5 * 2);
  // Frame 9..22 by 4..7: blank rows and two-blank sides, all in 2Eh (w);
  // the shadow (s, 03h) on row 8 from column 11 and on columns 23..24 from
  // row 5 keeps the host's characters; the rest stays the host's 5Bh (.).
  const Region around{9, 4, 25, 8};
  EXPECT_EQ(Glyphs(rig.screen(), around),
            "              ###\n"
            "              ###\n"
            "              ###\n"
            "              ###\n"
            "#################\n");
  // The region runs one column past the saved rectangle, so column 25 proves that the shadow stops
  // in time. The shadow's 03h is 5Bh & 07h.
  EXPECT_EQ(AttrPicture(rig.screen(), around, {{0x2E, 'w'}, {0x03, 's'}, {0x5B, '.'}}),
            "wwwwwwwwwwwwww...\n"
            "wwwwwwwwwwwwwwss.\n"
            "wwwwwwwwwwwwwwss.\n"
            "wwwwwwwwwwwwwwss.\n"
            "..ssssssssssssss.\n");
}

// Style numbers without a line frame of their own fall back to blanks, up to the largest value a
// byte holds.
INSTANTIATE_TEST_SUITE_P(Styles, BlankLayout, testing::Values(0, 3, 255),
                         [](const testing::TestParamInfo<uint8_t>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names; to_string takes the byte as a number, giving style_255.
                           return "style_" + std::to_string(info.param);
                         });

TEST(OpenWindow, MonochromeReplacesAllColours) {
  RigSetup setup;
  // Mode 7 is the monochrome text mode, whose screen memory lies at segment B000h. The colours
  // passed to OpenWindow must then have no effect.
  setup.machine.video_mode = 7;
  Rig rig(setup);
  rig.Run([&](runtime::RunTime& rt) {
    WindowModule windows(rt);
    windows.Init();
    WindowRecord win;
    windows.OpenWindow(win, kDoubleLineStyle, 11, 13, 68, 13, kWhite, kRed, kYellow, kBlue,
                       kTitle31);
  });
  EXPECT_EQ(rig.machine().video_segment(), 0xB000);
  EXPECT_EQ(rig.Char(9, 12), 0xC9);
  // The title starts at column 24, so column 30 holds its index 6, the blank after "Print". Had
  // the title been left out, the double line would show there instead.
  EXPECT_EQ(rig.Char(30, 12), kTitle31[30 - 24]);
  // The frame rows, columns 8 to 71, all light grey on black.
  EXPECT_EQ(AttrPicture(rig.screen(), Region{8, 12, 71, 14}, {{0x07, '.'}}),
            "................................................................\n"
            "................................................................\n"
            "................................................................\n");
  EXPECT_EQ(rig.run_time().text_attr(), 0x07);
}

// The three attributes lose different bits: 1Fh its background and intensity, 4Eh likewise with
// another colour, and 8Ch its blink and intensity.
TEST(OpenWindow, ShadowKeepsOnlyTheForegroundColour) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0x1F, 0x07}, {0x4E, 0x06}, {0x8C, 0x04}};
  for (const auto& [attr, shadowed] : cases) {
    RigSetup setup;
    setup.machine.screen = FilledScreen('x', attr);
    Rig rig(setup);
    rig.Run([&](runtime::RunTime& rt) {
      WindowModule windows(rt);
      windows.Init();
      WindowRecord win;
      windows.OpenWindow(win, kSingleLineStyle, 11, 5, 20, 6, kWhite, kRed, kWhite, kRed, "");
    });
    // Interior 11..20 by 5..6: the shadow is row 8 from column 10 and columns 24..25.
    EXPECT_EQ(rig.Char(20, 8), 'x');
    EXPECT_EQ(rig.Attr(20, 8), shadowed);
    EXPECT_EQ(rig.Char(25, 6), 'x');
    EXPECT_EQ(rig.Attr(25, 6), shadowed);
    // Column 26 is the first one to the right of the shadow.
    EXPECT_EQ(rig.Attr(26, 6), attr);
  }
}

TEST(CloseWindow, PutsBackEveryByteAndTheRunTimeState) {
  RigSetup setup;
  setup.machine.screen = VariedHostScreen();
  Rig rig(setup);
  runtime::RunTime::WindowCorners corners_after;
  int x_after = 0;
  int y_after = 0;
  size_t free_before = 0;
  size_t free_after = 0;
  rig.Run([&](runtime::RunTime& rt) {
    // Window, colour and cursor are all set to unusual values first, so a CloseWindow that merely
    // reset them to defaults would fail.
    rt.Window(5, 3, 60, 20);
    rt.set_text_attr(0x2A);
    rt.GotoXY(7, 4);
    // Taken before OpenWindow allocates its buffer, so the comparison at the end shows a buffer
    // that was not released.
    free_before = rt.heap().FreeBytes();
    WindowModule windows(rt);
    windows.Init();
    WindowRecord win;
    windows.OpenWindow(win, kDoubleLineStyle, 30, 10, 50, 12, kWhite, kBlue, kYellow, kBlue,
                       " Title ");
    // The interior is 21 columns by 3 rows. The 55 characters fill all three rows, and the line
    // end then scrolls; none of this may reach cells that were not saved.
    rt.Write("text inside the window that wraps around and scrolls it\r\nmore");
    windows.CloseWindow(win);
    corners_after = rt.window();
    x_after = rt.WhereX();
    y_after = rt.WhereY();
    free_after = rt.heap().FreeBytes();
  });
  EXPECT_EQ(rig.Cells(), setup.machine.screen);
  EXPECT_EQ(rig.run_time().text_attr(), 0x2A);
  EXPECT_EQ(corners_after.top_left, (2 << 8) | 4);
  EXPECT_EQ(corners_after.bottom_right, (19 << 8) | 59);
  EXPECT_EQ(x_after, 7);
  EXPECT_EQ(y_after, 4);
  // Column 7 within a window whose left edge is 4, counted from 0, is screen column 4 + 6 = 10;
  // the row is 2 + 3 = 5.
  EXPECT_EQ(rig.machine().View().cursor_col, 4 + 6);
  EXPECT_EQ(rig.machine().View().cursor_row, 2 + 3);
  EXPECT_EQ(free_after, free_before);
}

// The first window saves 7..45 by 4..14 and the second 28..64 by 8..20, so the second buffer holds
// part of the first window.
TEST(CloseWindow, OverlappingWindowsClosedInReverseOrder) {
  RigSetup setup;
  setup.machine.screen = VariedHostScreen();
  Rig rig(setup);
  rig.Run([&](runtime::RunTime& rt) {
    WindowModule windows(rt);
    windows.Init();
    WindowRecord first;
    WindowRecord second;
    windows.OpenWindow(first, kSingleLineStyle, 10, 5, 40, 12, kWhite, kRed, kWhite, kRed, " One ");
    windows.OpenWindow(second, kBlankStyle, 30, 9, 60, 18, kBlack, kLightGrey, kWhite, kBlue,
                       " Two ");
    // The later window has to go first. In the other order its buffer would put pieces of the
    // first window back on the restored host screen.
    windows.CloseWindow(second);
    windows.CloseWindow(first);
  });
  EXPECT_EQ(rig.Cells(), setup.machine.screen);
}

// The buffer needs 528 bytes, so 527 is the largest heap that fails and 528 the smallest that
// works, with no allowance for bookkeeping.
TEST(OpenWindow, OutOfMemoryEndsBeforeAnythingIsDrawn) {
  for (const size_t heap_bytes : {size_t{527}, size_t{528}}) {
    RigSetup setup;
    setup.machine.screen = VariedHostScreen();
    setup.heap_bytes = heap_bytes;
    Rig rig(setup);
    const pc::machine::RunResult result = rig.Run([&](runtime::RunTime& rt) {
      WindowModule windows(rt);
      windows.Init();
      WindowRecord win;
      windows.OpenWindow(win, kSingleLineStyle, 11, 13, 68, 13, kWhite, kRed, kWhite, kRed,
                         kTitle31);
    });
    if (heap_bytes == 527) {
      EXPECT_EQ(result.exit_code, 203);
      EXPECT_EQ(rig.machine().console(), "Runtime error 203 at 0001:0001.\r\n");
      // The report goes through the console; apart from it the screen is as it was.
      const std::vector<uint8_t> after = rig.Cells();
      // Starts at byte 160, the beginning of row 2, because the error report is written to row 1.
      for (size_t i = CellIndex(1, 2); i < after.size(); ++i) {
        ASSERT_EQ(after[i], setup.machine.screen[i]) << "byte " << i;
      }
    } else {
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_EQ(rig.machine().console(), "");
    }
  }
}

}  // namespace
}  // namespace orderform_test
