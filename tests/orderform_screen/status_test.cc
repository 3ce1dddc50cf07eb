/*
 * Runs the status line on a simulated PC and compares the screen cells it leaves with expected
 * ones. Each test sets up a start screen, lock flags, a clock and a key script, then calls
 * StatusInit and WaitKey in that order inside one Rig run. The last argument of WaitKey is 0 where
 * the line is drawn during the wait and 1 where the screen must stay untouched. The start screen
 * in the setup doubles as the reference for cells that must be kept or given back. Columns and
 * rows count from 1, while byte offsets into the screen count from 0.
 */
#include "orderform/screen/status.h"

#include <gtest/gtest.h>

#include <string>

#include "orderform/screen/video.h"
#include "pc/bios_data_area.h"
#include "testing/rig.h"
#include "testing/screen_text.h"
#include "testing/screens.h"
#include "testing/test_names.h"

namespace orderform_test {
namespace {

using testlib::Chars;
using testlib::FilledScreen;
using testlib::Rig;
using testlib::RigSetup;
using testlib::VariedHostScreen;

using orderform::screen::StatusLine;

// These masks serve twice: as the lock flags fed to the machine and as the set of indicators a
// test expects on row 25.
constexpr uint8_t kIns = pc::bda::kInsertActive;
constexpr uint8_t kCaps = pc::bda::kCapsLockActive;
constexpr uint8_t kNum = pc::bda::kNumLockActive;

// The status line's start and one wait for a key (the script's "x"): what
// the line shows before any key is taken.
void StartAndWaitForAKey(Rig& rig) {
  // StatusInit has to come before the wait. The key itself is thrown away, but the script must
  // hold one for the wait to end.
  rig.Run([](runtime::RunTime& rt) {
    StatusLine status(rt);
    status.StatusInit();
    char ch = 0;
    uint8_t scan = 0;
    status.WaitKey(ch, scan, 0);
  });
}

// A time of day and its text, 8 characters to fill columns 70 to 77, so an hour of one digit has a
// leading blank.
struct ClockCase {
  int hour;
  int minute;
  int second;
  std::string_view shown;
};

// Hours 0 and 12 both show as 12, and later hours lose 12: 13:04:09 gives 1, padded to " 1:04:09",
// and 23 gives 11.
TEST(DrawClock, TwelveHourTextsWithoutAmPm) {
  const ClockCase cases[] = {
      {0, 7, 5, "12:07:05"},    {9, 30, 0, " 9:30:00"},   {12, 0, 0, "12:00:00"},
      {13, 4, 9, " 1:04:09"},   {23, 59, 59, "11:59:59"}, {22, 0, 1, "10:00:01"},
      {10, 10, 10, "10:10:10"},
  };
  for (const ClockCase& c : cases) {
    RigSetup setup;
    setup.machine.screen = FilledScreen(' ', 0x07);
    // Row 2, column 70 is cell 80 + 69 = 149, so its attribute is byte 299. Only this one cell
    // differs from the 0x07 fill, which shows that all eight clock cells take their colour from
    // it.
    setup.machine.screen[((1 * 80) + 69) * 2 + 1] = 0x9E;  // column 70, row 2
    setup.keys = "x";
    setup.clock = {2026, 3, 5, c.hour, c.minute, c.second};
    Rig rig(setup);
    StartAndWaitForAKey(rig);
    EXPECT_EQ(Chars(rig.screen(), 2, 70, 77), c.shown);
    // The colours come from the cell the clock starts on, blink bit included.
    for (int col = 70; col <= 77; ++col) EXPECT_EQ(rig.Attr(col, 2), 0x9E) << "column " << col;
    EXPECT_EQ(Chars(rig.screen(), 24, 1, 80), std::string(80, ' '));  // no date in this layout
  }
}

// Three keys give three waits: the first draws the clock, the second falls in the same second, and
// the third comes 1000 ms later.
TEST(DrawClock, RedrawsOnlyWhenTheSecondChanges) {
  RigSetup setup;
  setup.keys = "ab{Wait:1000}c";
  Rig rig(setup);
  std::string after_same_second;
  rig.Run([&](runtime::RunTime& rt) {
    StatusLine status(rt);
    status.StatusInit();
    char ch = 0;
    uint8_t scan = 0;
    status.WaitKey(ch, scan, 0);
    // Overwriting the clock makes a redraw visible; the same time drawn again over itself could
    // not be told from no drawing at all.
    orderform::screen::VideoWrite(rt.bus(), 70, 2, 7, 0, "XXXXXXXX");
    status.WaitKey(ch, scan, 0);  // the same second: nothing drawn
    // Has to be read inside the run, because the next wait draws over these cells.
    after_same_second = Chars(rig.screen(), 2, 70, 77);
    status.WaitKey(ch, scan, 0);  // a second later
  });
  EXPECT_EQ(after_same_second, "XXXXXXXX");
  EXPECT_EQ(Chars(rig.screen(), 2, 70, 77), " 9:30:01");
}

// This program path selects the other layout: date in columns 3 to 12 and clock in columns 71 to
// 78 of row 24, with row 2 left blank.
TEST(StatusInit, HostLayoutShowsClockAndDateOnRow24) {
  RigSetup setup;
  setup.machine.screen = FilledScreen(' ', 0x07);
  setup.machine.program_path = "C:\\QUILLA\\VORNIK.EXE";
  setup.keys = "x";
  setup.clock = {2026, 3, 5, 13, 4, 9};
  Rig rig(setup);
  StartAndWaitForAKey(rig);
  EXPECT_EQ(Chars(rig.screen(), 24, 3, 12), "03/05/2026");
  EXPECT_EQ(Chars(rig.screen(), 24, 71, 78), " 1:04:09");
  // The screen was filled with 0x07, so 0x1E here is the layout's own colour and not one taken
  // from the cell beneath, unlike the clock on row 2.
  for (int col = 3; col <= 12; ++col) EXPECT_EQ(rig.Attr(col, 24), 0x1E);
  for (int col = 71; col <= 78; ++col) EXPECT_EQ(rig.Attr(col, 24), 0x1E);
  EXPECT_EQ(Chars(rig.screen(), 2, 1, 80), std::string(80, ' '));
}

// With only the file name in lower case the path no longer matches, so the clock goes to row 2 and
// row 24 gets neither date nor clock.
TEST(StatusInit, PathMatchIsCaseExact) {
  RigSetup setup;
  setup.machine.screen = FilledScreen(' ', 0x07);
  setup.machine.program_path = "C:\\QUILLA\\vornik.exe";
  setup.keys = "x";
  Rig rig(setup);
  StartAndWaitForAKey(rig);
  EXPECT_EQ(Chars(rig.screen(), 2, 70, 77), " 9:30:00");
  EXPECT_EQ(Chars(rig.screen(), 24, 1, 80), std::string(80, ' '));
}

TEST(InitIndicators, AllThreeLocks) {
  for (const uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
    RigSetup setup;
    setup.machine.video_mode = mode;
    setup.machine.screen = FilledScreen('.', 0x07);
    setup.machine.keyboard_flags = kIns | kCaps | kNum;
    setup.keys = "x";
    Rig rig(setup);
    StartAndWaitForAKey(rig);
    // The leading dot is column 66, still the fill character: the 14 characters of the indicators
    // start at column 67 and end in the last column.
    EXPECT_EQ(Chars(rig.screen(), 25, 66, 80), ". Ins Caps Num ");
    const uint8_t attr = mode == 7 ? 0x70 : 0x31;
    for (int col = 67; col <= 80; ++col) EXPECT_EQ(rig.Attr(col, 25), attr) << "column " << col;
    EXPECT_EQ(rig.Attr(66, 25), 0x07);
  }
}

// Which columns of row 25 a shown indicator covers.
bool Covered(uint8_t shown, int col) {
  // Neighbouring ranges overlap by one cell: column 71 is the blank between Ins and Caps, column
  // 76 the one between Caps and Num. Either neighbour alone keeps its shared blank covered.
  return ((shown & kIns) && col >= 67 && col <= 71) ||
         ((shown & kCaps) && col >= 71 && col <= 76) || ((shown & kNum) && col >= 76 && col <= 80);
}

// Lock flags during the first wait and during the second.
struct ReleaseCase {
  uint8_t before;
  uint8_t after;
};

// The indicators shown before and after, by their names.
void PrintTo(const ReleaseCase& c, std::ostream* os) {
  // Joins the names with blanks: Ins and Caps going to Caps reads "Ins Caps to Caps", and no flag
  // at all reads "none".
  const auto names = [](uint8_t shown) {
    std::string text;
    for (const auto& [flag, name] : {std::pair{kIns, "Ins"}, {kCaps, "Caps"}, {kNum, "Num"}}) {
      if ((shown & flag) != 0) text += text.empty() ? name : std::string(" ") + name;
    }
    return text.empty() ? std::string("none") : text;
  };
  *os << names(c.before) << " to " << names(c.after);
}

class IndicatorRelease : public testing::TestWithParam<ReleaseCase> {};

// A released indicator gives back the background it covered, except the
// blank it shares with a neighbour still shown.
TEST_P(IndicatorRelease, PutsBackOnlyCellsNoShownNeighbourUses) {
  const ReleaseCase c = GetParam();
  RigSetup setup;
  setup.machine.screen = VariedHostScreen();
  setup.machine.keyboard_flags = c.before;
  setup.keys = "ab";
  Rig rig(setup);
  std::vector<uint8_t> first_pass;
  rig.Run([&](runtime::RunTime& rt) {
    StatusLine status(rt);
    status.StatusInit();
    char ch = 0;
    uint8_t scan = 0;
    status.WaitKey(ch, scan, 0);
    first_pass = rig.Cells();
    // Changed between the two waits, so the first draws the old set and the second has to update
    // the row to the new one.
    rig.SetKeyboardFlags(c.after);
    status.WaitKey(ch, scan, 0);
  });
  const std::vector<uint8_t>& original = setup.machine.screen;
  const std::vector<uint8_t> now = rig.Cells();
  const std::string_view indicator_row = " Ins Caps Num ";
  for (int col = 67; col <= 80; ++col) {
    // Column 71 gives (1920 + 70) * 2 = 3980, the character byte; the attribute follows it.
    const size_t at = static_cast<size_t>((24 * 80 + col - 1) * 2);
    // When Ins goes and Caps stays, columns 67 to 70 must hold the original again while 71 remains
    // an indicator blank in 0x31.
    if (Covered(c.after, col)) {
      EXPECT_EQ(now[at], static_cast<uint8_t>(indicator_row[static_cast<size_t>(col - 67)]))
          << "column " << col;
      EXPECT_EQ(now[at + 1], 0x31) << "column " << col;
    } else {
      EXPECT_EQ(now[at], original[at]) << "column " << col;
      EXPECT_EQ(now[at + 1], original[at + 1]) << "column " << col;
    }
  }
  // Only row 25 columns 67..80 and the clock ever change.
  for (size_t i = 0; i < now.size(); ++i) {
    // The reverse of the offset above: byte 3980 is cell 1990, which is row 25, column 71.
    const int cell = static_cast<int>(i / 2);
    const int row = cell / 80 + 1;
    const int col = cell % 80 + 1;
    if ((row == 25 && col >= 67) || (row == 2 && col >= 70 && col <= 77)) continue;
    ASSERT_EQ(now[i], original[i]) << "column " << col << " row " << row;
  }
}

// Going from Ins and Num to Caps tests both shared blanks at once: Caps takes over columns 71 and
// 76, while 67 to 70 and 77 to 80 return to the background.
INSTANTIATE_TEST_SUITE_P(ReleaseTable, IndicatorRelease,
                         testing::Values(ReleaseCase{kIns | kCaps, kCaps},  // Ins, Caps shown
                                         ReleaseCase{kIns, 0},              // Ins alone
                                         ReleaseCase{kIns | kCaps | kNum,
                                                     kIns | kNum},              // Caps, both shown
                                         ReleaseCase{kIns | kCaps, kIns},       // Caps, Ins shown
                                         ReleaseCase{kCaps | kNum, kNum},       // Caps, Num shown
                                         ReleaseCase{kCaps, 0},                 // Caps alone
                                         ReleaseCase{kCaps | kNum, kCaps},      // Num, Caps shown
                                         ReleaseCase{kNum, 0},                  // Num alone
                                         ReleaseCase{kIns | kCaps | kNum, 0},   // all in one pass
                                         ReleaseCase{kIns | kNum, kCaps},       // two go, one comes
                                         ReleaseCase{0, kIns | kCaps | kNum}),  // all come
                         testlib::PrintedName());

// The background given back is the one saved before the indicator was first drawn, not what stands
// on the screen at the release.
TEST(IndicatorRelease, GivesBackTheBackgroundOfTheFirstRefresh) {
  RigSetup setup;
  setup.machine.screen = VariedHostScreen();
  setup.machine.keyboard_flags = kCaps;
  setup.keys = "ab";
  Rig rig(setup);
  rig.Run([&](runtime::RunTime& rt) {
    StatusLine status(rt);
    status.StatusInit();
    char ch = 0;
    uint8_t scan = 0;
    status.WaitKey(ch, scan, 0);
    // Six characters cover exactly the Caps cells, columns 71 to 76. None of them may survive the
    // release.
    orderform::screen::VideoWrite(rt.bus(), 71, 25, 15, 0, "ZZZZZZ");
    rig.SetKeyboardFlags(0);
    status.WaitKey(ch, scan, 0);
  });
  const std::vector<uint8_t> now = rig.Cells();
  // Bytes 3980 to 3991, the characters and attributes of columns 71 to 76.
  for (size_t at = (24 * 80 + 70) * 2; at < (24 * 80 + 76) * 2; ++at) {
    EXPECT_EQ(now[at], setup.machine.screen[at]) << "byte " << at;
  }
}

// Everything that could draw is present: the path with clock and date, all three locks, and a wait
// long enough for the second to change.
TEST(WaitKey, NoStatusChangesNothingOnScreen) {
  RigSetup setup;
  setup.machine.screen = VariedHostScreen();
  setup.machine.program_path = "C:\\QUILLA\\VORNIK.EXE";
  setup.machine.keyboard_flags = kIns | kCaps | kNum;
  setup.keys = "{Wait:2500}x";
  Rig rig(setup);
  char ch = 0;
  rig.Run([&](runtime::RunTime& rt) {
    StatusLine status(rt);
    status.StatusInit();
    uint8_t scan = 0;
    status.WaitKey(ch, scan, 1);
  });
  EXPECT_EQ(ch, 'x');
  EXPECT_EQ(rig.Cells(), setup.machine.screen);
}

// A key script with the character and scan code it must return; extended keys return character 0
// and are told apart by the scan code.
struct KeyCase {
  std::string_view script;
  char ch;
  uint8_t scan;
};

TEST(WaitKey, ReturnsCharacterAndScanCodeAndEmptiesTheBuffer) {
  const KeyCase cases[] = {
      {"{F5}", 0, 0x3F}, {"{Up}", 0, 0x48},     {"{F12}", 0, 0x86},
      {"a", 'a', 0x1E},  {"{Enter}", 13, 0x1C},
  };
  for (const KeyCase& c : cases) {
    RigSetup setup;
    setup.keys = c.script;
    Rig rig(setup);
    // Starts at 1 so that the 0 of an extended key must have been stored by WaitKey. In the same
    // way left_over starts true and fails the test unless the run clears it.
    char ch = 1;
    uint8_t scan = 0;
    bool left_over = true;
    rig.Run([&](runtime::RunTime& rt) {
      StatusLine status(rt);
      status.StatusInit();
      status.WaitKey(ch, scan, 1);
      // The keyboard buffer is a ring, empty when head and tail are equal.
      left_over = rt.bus().ReadWord(pc::bda::At(pc::bda::kBufferHead)) !=
                  rt.bus().ReadWord(pc::bda::At(pc::bda::kBufferTail));
    });
    EXPECT_EQ(ch, c.ch) << c.script;
    EXPECT_EQ(scan, c.scan) << c.script;
    EXPECT_FALSE(left_over) << c.script;
  }
}

TEST(WaitKey, CtrlBreakDuringTheWaitIsNotRecorded) {
  RigSetup setup;
  setup.keys = "{Ctrl-Break}";
  Rig rig(setup);
  bool recording_after = false;
  const pc::machine::RunResult result = rig.Run([&](runtime::RunTime& rt) {
    // Switched off first, so that finding it on afterwards shows the status line's calls turned it
    // on.
    rt.SetBreakRecording(false);
    StatusLine status(rt);
    status.StatusInit();
    char ch = 1;
    uint8_t scan = 1;
    status.WaitKey(ch, scan, 1);
    recording_after = rt.break_recording();
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(scan, 0);
    // A recorded break would end the run here with 255; without one the
    // key test finds no more input and the run waits.
    static_cast<void>(rt.KeyPressed());
  });
  // Waiting, not exited: the final key test found neither a key nor a recorded break.
  EXPECT_EQ(result.end, pc::machine::RunEnd::kWaiting);
  EXPECT_TRUE(recording_after);
}

}  // namespace
}  // namespace orderform_test
