/*
 * Checks text written straight to screen memory, the choice of video segment and the cursor shape.
 * Each test calls the routines inside a Rig run and afterwards inspects the screen bytes or the
 * machine's view of the cursor. Positions passed to VideoWrite count from 1, whereas cell indexes
 * and the cursor position in the view count from 0.
 */
#include "orderform/screen/video.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/bios.h"
#include "testing/rig.h"
#include "testing/screens.h"
#include "testing/test_names.h"

namespace orderform_test {
namespace {

using testlib::FilledScreen;
using testlib::Rig;
using testlib::RigSetup;

using orderform::screen::CursorOff;
using orderform::screen::CursorOn;
using orderform::screen::VideoSeg;
using orderform::screen::VideoWrite;

// A text of `length` distinct bytes, control codes included.
std::string Text(size_t length) {
  // Stepping by 7, which shares no factor with 256, repeats no byte within 256 characters. Index
  // 73 gives 512 mod 256 = 0, so longer texts also contain a zero byte that must not end the
  // write.
  std::string text;
  for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>((i * 7 + 1) % 256));
  return text;
}

// A position and text length with the cells they must reach. Column and row are int so that
// PrintTo shows digits; a uint8_t would be streamed as a character.
struct ClampCase {
  int column;
  int row;
  size_t length;
  int first_cell;  // 0-based cell index where the text starts
  size_t written;  // characters that reach the screen
};

void PrintTo(const ClampCase& c, std::ostream* os) {
  *os << "column " << c.column << " row " << c.row << " length " << c.length;
}

class VideoWriteClamp : public testing::TestWithParam<ClampCase> {};

// All 2000 cells are compared, so a character too many fails just as one too few does, wherever it
// lands.
TEST_P(VideoWriteClamp, WritesExactlyTheClampedCells) {
  const ClampCase c = GetParam();
  RigSetup setup;
  setup.machine.screen = FilledScreen('.', 0x07);
  Rig rig(setup);
  const std::string text = Text(c.length);
  rig.Run([&](runtime::RunTime& rt) {
    // Foreground 14 on background 1 makes 1 * 16 + 14 = 0x1E, distinct from the 0x07 of the fill.
    VideoWrite(rt.bus(), static_cast<uint8_t>(c.column), static_cast<uint8_t>(c.row), 14, 1, text);
  });
  const std::vector<uint8_t> cells = rig.Cells();
  for (int cell = 0; cell < 2000; ++cell) {
    const bool inside = cell >= c.first_cell && cell < c.first_cell + static_cast<int>(c.written);
    const uint8_t want_char =
        inside ? static_cast<uint8_t>(text[static_cast<size_t>(cell - c.first_cell)]) : '.';
    ASSERT_EQ(cells[static_cast<size_t>(2 * cell)], want_char) << "cell " << cell;
    ASSERT_EQ(cells[static_cast<size_t>(2 * cell + 1)], inside ? 0x1E : 0x07) << "cell " << cell;
  }
}

// A write stops after 80 characters or at the end of the screen, but not at the end of a row. From
// row 24, column 75, ten characters fill cells 1914 to 1923: six on row 24 and four on row 25.
// From row 25, column 70, only 11 of 20 fit before cell 1999, the last.
INSTANTIATE_TEST_SUITE_P(Cases, VideoWriteClamp,
                         testing::Values(ClampCase{0, 0, 3, 0, 3},                 // both 0: 1,1
                                         ClampCase{81, 10, 3, 9 * 80, 3},          // column 81: 1
                                         ClampCase{5, 26, 3, 4, 3},                // row 26: row 1
                                         ClampCase{70, 25, 20, 24 * 80 + 69, 11},  // cut at 80
                                         ClampCase{75, 24, 10, 23 * 80 + 74, 10},  // runs on
                                         ClampCase{1, 1, 100, 0, 80},              // first 80
                                         ClampCase{1, 25, 100, 24 * 80, 80},       // whole row 25
                                         ClampCase{80, 25, 5, 24 * 80 + 79, 1},    // last cell
                                         ClampCase{40, 12, 0, 0, 0}),              // nothing
                         testlib::PrintedName());

// Two colours and the attribute byte they must combine to.
struct AttrCase {
  uint8_t foreground;
  uint8_t background;
  uint8_t attr;
};

// The byte is background * 16 + foreground with neither part masked first: 20 on 1 is 36, or 0x24,
// where a foreground cut to four bits would give 0x14.
TEST(VideoWriteAttr, IsComputedModulo256) {
  const AttrCase cases[] = {
      {15, 16, 0x0F},    // the background carry falls off the byte
      {20, 1, 0x24},     // an oversized foreground carries into the background
      {14, 4, 0x4E},     //
      {255, 255, 0xEF},  // (255 * 16 + 255) mod 256
  };
  for (const AttrCase& c : cases) {
    Rig rig;
    rig.Run(
        [&](runtime::RunTime& rt) { VideoWrite(rt.bus(), 3, 4, c.foreground, c.background, "A"); });
    EXPECT_EQ(rig.Char(3, 4), 'A');
    EXPECT_EQ(rig.Attr(3, 4), c.attr) << int(c.foreground) << " on " << int(c.background);
  }
}

TEST(VideoWrite, LeavesCursorAndRunTimeStateAlone) {
  RigSetup setup;
  setup.machine.cursor_col = 7;
  setup.machine.cursor_row = 9;
  Rig rig(setup);
  rig.Run([&](runtime::RunTime& rt) {
    rt.set_text_attr(0x2A);
    // Plain auto makes a copy, so the comparison below is with the window as it was before the
    // write.
    const auto window = rt.window();
    VideoWrite(rt.bus(), 1, 1, 7, 0, "hello");
    EXPECT_EQ(rt.text_attr(), 0x2A);
    EXPECT_EQ(rt.window().top_left, window.top_left);
    EXPECT_EQ(rt.window().bottom_right, window.bottom_right);
  });
  // The setup counts the cursor from 1 and the view from 0, so 7 and 9 unchanged read as 6 and 8.
  EXPECT_EQ(rig.machine().View().cursor_col, 6);
  EXPECT_EQ(rig.machine().View().cursor_row, 8);
}

// A video mode with its screen segment and the first and last line of its normal cursor.
struct ModeCase {
  uint8_t mode;
  uint16_t segment;
  uint8_t start;
  uint8_t end;
};

TEST(VideoSeg, FollowsTheModeAndGivesTheNormalCursor) {
  const ModeCase cases[] = {{7, 0xB000, 12, 13}, {3, 0xB800, 6, 7}, {2, 0xB800, 6, 7}};
  for (const ModeCase& c : cases) {
    RigSetup setup;
    setup.machine.video_mode = c.mode;
    setup.machine.cursor_shape_given = true;
    // A start line with bit 0x20 set is a hidden cursor, so the visible one found afterwards is
    // the work of CursorOn.
    setup.machine.cursor_start = 0x20;
    setup.machine.cursor_end = 0;
    Rig rig(setup);
    uint16_t segment = 0;
    rig.Run([&](runtime::RunTime& rt) {
      segment = VideoSeg(rt.bus());
      CursorOn(rt.bus());
    });
    EXPECT_EQ(segment, c.segment) << "mode " << int(c.mode);
    const pc::machine::VideoView view = rig.machine().View();
    EXPECT_TRUE(view.cursor_visible);
    EXPECT_EQ(view.cursor_start, c.start);
    EXPECT_EQ(view.cursor_end, c.end);
  }
}

// The mode changes between two calls in one run; a segment remembered from the first call would
// still be 0xB800 at the second.
TEST(VideoSeg, AsksTheBiosOnEveryCall) {
  Rig rig;
  uint16_t before = 0;
  uint16_t after = 0;
  rig.Run([&](runtime::RunTime& rt) {
    before = VideoSeg(rt.bus());
    pc::bios::SetVideoMode(rt.bus(), 7);
    after = VideoSeg(rt.bus());
  });
  EXPECT_EQ(before, 0xB800);
  EXPECT_EQ(after, 0xB000);
}

TEST(CursorOff, HidesWhateverTheEndLine) {
  const uint8_t end_lines[] = {0, 7, 13, 31};
  for (uint8_t end : end_lines) {
    RigSetup setup;
    setup.machine.cursor_shape_given = true;
    setup.machine.cursor_start = 6;
    setup.machine.cursor_end = end;
    Rig rig(setup);
    rig.Run([&](runtime::RunTime& rt) { CursorOff(rt.bus()); });
    const pc::machine::VideoView view = rig.machine().View();
    EXPECT_FALSE(view.cursor_visible) << "end line " << int(end);
    EXPECT_EQ(view.cursor_start & 0x20, 0x20);
  }
}

}  // namespace
}  // namespace orderform_test
