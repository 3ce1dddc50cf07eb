// The toolkit's operations on the simulated PC.
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/machine/machine.h"
#include "pc/palette.h"
#include "sim/scenario.h"
#include "testing/rig.h"
#include "testing/screen_text.h"
#include "testing/screens.h"
#include "testing/test_names.h"

namespace {

using Body = std::function<void(runtime::RunTime&, toolkit::Toolkit&)>;

// One run of `body` on a started run time and toolkit.
struct Rig {
  pc::machine::MachineConfig config;
  std::string keys;
  // The slot tests count free heap against this size, and a test that wants memory to run out
  // lowers it before the run.
  size_t heap_bytes = 65536;
  sim::Screen screen;

  // The toolkit lives inside the simulated program, so a test gathers what it wants from `tk` in
  // variables captured by the body and checks them afterwards. The screen is copied once the
  // program has ended, also when the body ends the run itself and Halt(0) is not reached.
  void Run(const Body& body) {
    testlib::RigSetup setup;
    setup.machine = config;
    setup.keys = keys;
    setup.heap_bytes = heap_bytes;
    setup.clock = pc::machine::Clock::Calendar{};
    testlib::Rig rig(setup);
    rig.Run([&](runtime::RunTime& run_time) {
      toolkit::Toolkit tk(run_time);
      tk.Start();
      body(run_time, tk);
      run_time.Halt(0);
    });
    screen = rig.screen();
  }
};

using testlib::VariedHostScreen;

struct CentreCase {
  const char* text;
  int width;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CentreCase.
void PrintTo(const CentreCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" in " << c.width;
}

class CentreText : public testing::TestWithParam<CentreCase> {};

TEST_P(CentreText, PadsOrTrimsEvenly) {
  const CentreCase& c = GetParam();
  EXPECT_EQ(toolkit::Toolkit::CentreText(c.text, c.width, '.').view(), c.expected);
}

// An odd number of characters to cut also leaves the larger part to the right. "abcdefg" in 4 has
// 3 too many: one goes from the left and two from the right, giving "bcde". In 2 it has 5 too
// many: two and three go, giving "cd".
INSTANTIATE_TEST_SUITE_P(Cases, CentreText,
                         testing::Values(CentreCase{"ab", 6, "..ab.."},
                                         CentreCase{"ab", 5, ".ab.."},  // odd surplus right
                                         CentreCase{"abc", 3, "abc"}, CentreCase{"", 2, ".."},
                                         CentreCase{"abcdef", 2, "cd"},
                                         CentreCase{"abcdefg", 4, "bcde"},
                                         CentreCase{"abcdefg", 2, "cd"}),
                         testlib::PrintedName());

TEST(ReadKeyCode, MapsExtendedKeysAndPassesOverOthers) {
  Rig rig;
  // Each extended key that is passed over is followed by nothing of its own.
  rig.keys =
      "a{Enter}{Esc}{F5}{Up}{Left}{Right}{Down}"
      "{Key:0F00}{Key:1900}{Key:1A00}{Key:1E00}{Key:2600}{Key:2700}{Key:2C00}{Key:3200}"
      "{Key:3300}{Key:3A00}{Key:3B00}{Key:4400}{Key:4500}{Key:4700}{Key:4900}{Key:4A00}"
      "{Key:4C00}{Key:4E00}{Key:4F00}{Key:7F00}{Key:8000}{Key:8C00}{Key:8D00}{Key:0100}"
      "{Key:0E00}{Key:FF00}z";
  // Extended keys come back as scan code plus 128 up to 0x7F: F5 is 0x3F, so 63 + 128 = 191, and
  // 0x7F gives 255. From 0x80 on the sum would no longer fit a byte, and the offset is 6: 0x80
  // gives 134 and 0x8C gives 146. Scan codes without a number here, such as 0x1A between 153 and
  // 158, are passed over.
  const std::vector<int> expected = {'a', 13,  27,  191, 200, 203, 205, 208, 143, 153, 158, 166,
                                     172, 178, 187, 196, 199, 201, 207, 255, 134, 146, 'z'};
  std::vector<int> codes;
  rig.Run([&](runtime::RunTime&, toolkit::Toolkit& tk) {
    // One call for each expected code: a key that should be passed over but yields a code would
    // shift the later ones and leave the closing 'z' unread.
    for (size_t i = 0; i < expected.size(); ++i) codes.push_back(tk.ReadKeyCode());
  });
  EXPECT_EQ(codes, expected);
}

TEST(ReadKeyCode, MouseMovesAndButtonsFromTheCentre) {
  Rig rig;
  rig.config.mouse_installed = true;
  rig.keys =
      "{Mouse:Up}{Mouse:Down}{Mouse:Left}{Mouse:Right}{Mouse:RightButton}{Mouse:LeftButton}"
      "{Mouse:Up}{Mouse:Up}x{F5}";
  // The two moves up at the end give 128 each, so a repeated move in one direction keeps counting.
  // The 'x' and F5 after them show that the keyboard is still read when a mouse is there.
  const std::vector<int> expected = {128, 129, 130, 131, 132, 133, 128, 128, 'x', 191};
  std::vector<int> codes;
  bool detected = false;
  rig.Run([&](runtime::RunTime&, toolkit::Toolkit& tk) {
    detected = tk.mouse_present();
    for (size_t i = 0; i < expected.size(); ++i) codes.push_back(tk.ReadKeyCode());
  });
  EXPECT_TRUE(detected);
  EXPECT_EQ(codes, expected);
}

TEST(ReadKeyCode, CtrlBreakEndsTheRunWith255) {
  for (bool mouse : {false, true}) {
    Rig rig;
    rig.config.mouse_installed = mouse;
    rig.keys = "{Ctrl-Break}x";
    int codes = 0;
    rig.Run([&](runtime::RunTime&, toolkit::Toolkit& tk) {
      tk.ReadKeyCode();
      // Not reached: the break ends the run inside ReadKeyCode, so the count stays 0 and the 'x'
      // is left unread.
      ++codes;
    });
    EXPECT_EQ(codes, 0) << mouse;
    EXPECT_EQ(rig.screen.Char(0, 0), '^') << mouse;
    EXPECT_EQ(rig.screen.Char(1, 0), 'C') << mouse;
  }
}

TEST(ScreenSlots, StoreAndRecallEveryCellAndTheCursor) {
  Rig rig;
  rig.config.rows = 43;
  rig.config.screen = VariedHostScreen(43);
  rig.config.cursor_col = 70;
  rig.config.cursor_row = 40;
  rig.config.cursor_start = 2;
  rig.config.cursor_end = 11;
  rig.config.cursor_shape_given = true;
  size_t free_after_store = 0;
  size_t free_after_second_store = 0;
  size_t free_after_free = 0;
  rig.Run([&](runtime::RunTime& rt, toolkit::Toolkit& tk) {
    // A slot takes 160 bytes a row, a character and an attribute for each of 80 columns: 43 rows
    // take 6880 bytes, leaving 58656 of 65536.
    tk.StoreScreen(3);
    free_after_store = rt.heap().FreeBytes();
    for (int row = 1; row <= 43; ++row) tk.PutColouredText(1, row, 1, 2, std::string(80, '#'));
    tk.HideCursor();
    tk.MoveCursor(1, 1);
    tk.StoreScreen(3);  // the same memory again; this holds the scribbles
    free_after_second_store = rt.heap().FreeBytes();
    tk.FreeScreen(3);
    free_after_free = rt.heap().FreeBytes();
    tk.RecallScreen(3);  // empty now: nothing happens
  });
  EXPECT_EQ(free_after_store, 65536u - 43u * 160u);
  EXPECT_EQ(free_after_second_store, free_after_store);
  EXPECT_EQ(free_after_free, 65536u);
  // The scribbles are still there, so recalling the freed slot drew nothing.
  EXPECT_EQ(rig.screen.Char(0, 0), '#');

  // The first run followed the memory; this one, from the same starting screen, follows the
  // contents. Screen, cursor place and cursor shape are all changed between store and recall, so
  // that each has to be brought back.
  Rig round;
  round.config = rig.config;
  round.Run([&](runtime::RunTime&, toolkit::Toolkit& tk) {
    tk.StoreScreen(12);
    for (int row = 1; row <= 43; ++row) tk.PutColouredText(1, row, 1, 2, std::string(80, '#'));
    tk.HideCursor();
    tk.MoveCursor(1, 1);
    tk.RecallScreen(12);
  });
  EXPECT_EQ(round.screen.cells, round.config.screen);
  // Positions in the configuration and in toolkit calls count from 1, those in the captured screen
  // from 0: column 70 is 69 here.
  EXPECT_EQ(round.screen.cursor_col, 69);
  EXPECT_EQ(round.screen.cursor_row, 39);
  EXPECT_EQ(round.screen.cursor_start, 2);
  EXPECT_EQ(round.screen.cursor_end, 11);
}

// A cursor hidden by the off bit comes back hidden with its own lines; a
// saved pair 0 and 0 comes back hidden too.
TEST(ScreenSlots, RecallGivesAHiddenCursorItsOwnLines) {
  struct Case {
    uint8_t start, end;  // the cursor as stored
    uint8_t back_start, back_end;
  };
  for (const Case c :
       {Case{0x20, 0x07, 0x20, 0x07}, Case{0x2B, 0x0C, 0x2B, 0x0C}, Case{0x20, 0x00, 0x20, 0x00},
        Case{0x00, 0x00, 0x20, 0x00}, Case{0x03, 0x05, 0x03, 0x05}}) {
    Rig rig;
    rig.config.cursor_start = c.start;
    rig.config.cursor_end = c.end;
    rig.config.cursor_shape_given = true;
    rig.Run([&](runtime::RunTime&, toolkit::Toolkit& tk) {
      tk.StoreScreen(12);
      // Gives the cursor another shape in between, so that the recall has to set the stored one.
      tk.NormalCursor();
      tk.RecallScreen(12);
    });
    EXPECT_EQ(rig.screen.cursor_start, c.back_start) << int{c.start} << "," << int{c.end};
    EXPECT_EQ(rig.screen.cursor_end, c.back_end) << int{c.start} << "," << int{c.end};
  }
}

TEST(ScreenSlots, BadSlotsAndLowMemoryLeaveSlotsEmpty) {
  Rig rig;
  rig.config.screen = VariedHostScreen(25);
  // One byte short of a 25-row screen, which needs 25 * 160 = 4000.
  rig.heap_bytes = 3999;
  std::vector<int> errors;
  std::vector<bool> filled;
  rig.Run([&](runtime::RunTime&, toolkit::Toolkit& tk) {
    errors.push_back(tk.error());
    tk.StoreScreen(13);
    errors.push_back(tk.error());
    tk.StoreScreen(1);
    errors.push_back(tk.error());
    filled = {tk.SlotFilled(1), tk.SlotFilled(12), tk.SlotFilled(13)};
    // A mark that a recall of the empty or the invalid slot would overwrite if it drew anything.
    tk.PutText(1, 1, "zz");
    tk.RecallScreen(1);
    tk.RecallScreen(13);
    tk.FreeScreen(1);
  });
  EXPECT_EQ(errors, (std::vector<int>{toolkit::kErrorNone, toolkit::kErrorBadSlot,
                                      toolkit::kErrorNoMemory}));
  EXPECT_EQ(filled, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(rig.screen.Char(0, 0), 'z');
}

TEST(TextOutput, PutTextKeepsAttributesWrapsAndCutsAt80) {
  Rig rig;
  rig.config.screen = VariedHostScreen(25);
  rig.Run([&](runtime::RunTime&, toolkit::Toolkit& tk) {
    // Columns 78 to 80 take "abc"; "de" goes on at the start of row 4.
    tk.PutText(78, 3, "abcde");
    // Text stops after 80 characters even though a row follows: the first cell of row 11 must
    // still be the host's.
    tk.PutText(1, 10, std::string(80, 'q') + "LOST");
    tk.PutColouredText(5, 12, 14, 4, "hi");
  });
  const auto& host = rig.config.screen;
  // Takes 0-based positions; the attribute is the second byte of a cell's pair.
  auto host_attr = [&](int col, int row) {
    return host[static_cast<size_t>((row * 80 + col) * 2 + 1)];
  };
  EXPECT_EQ(rig.screen.Char(77, 2), 'a');
  EXPECT_EQ(rig.screen.Char(79, 2), 'c');
  EXPECT_EQ(rig.screen.Char(0, 3), 'd');
  EXPECT_EQ(rig.screen.Char(1, 3), 'e');
  EXPECT_EQ(rig.screen.Attr(0, 3), host_attr(0, 3));
  EXPECT_EQ(rig.screen.Attr(77, 2), host_attr(77, 2));
  EXPECT_EQ(rig.screen.Char(79, 9), 'q');
  EXPECT_EQ(rig.screen.Char(0, 10), host[static_cast<size_t>(10 * 160)]);
  EXPECT_EQ(rig.screen.Char(4, 11), 'h');
  // Background 4 in the high four bits, foreground 14 in the low four.
  EXPECT_EQ(rig.screen.Attr(4, 11), 0x4E);
  EXPECT_EQ(rig.screen.Attr(5, 11), 0x4E);
  // The cursor did not move.
  EXPECT_EQ(rig.screen.cursor_col, 0);
  EXPECT_EQ(rig.screen.cursor_row, 0);
}

TEST(TextOutput, DrawFrameEdgesInItsColoursInteriorUntouched) {
  Rig rig;
  // An attribute unlike those of both frames, so that a cell touched by mistake shows in the
  // pictures.
  rig.config.screen = testlib::FilledScreen('.', 0x5B);
  rig.Run([&](runtime::RunTime&, toolkit::Toolkit& tk) {
    // The corners are given as left, top, right, bottom, both ends included: columns 2 to 6 and
    // rows 2 to 5 make a frame 5 wide and 4 high. The last argument picks single (1) or double (2)
    // lines.
    tk.DrawFrame(2, 2, 6, 5, pc::colour::kWhite, pc::colour::kBlue, 1);
    tk.DrawFrame(10, 2, 12, 4, pc::colour::kYellow, pc::colour::kBlack, 2);
  });
  // A single frame in white on blue (#), a double one in yellow on black
  // (e); the interiors and the rest as the host had them (.).
  const testlib::Region around{1, 1, 13, 6};
  EXPECT_EQ(testlib::Glyphs(rig.screen, around),
            ".............\n"
            ".┌───┐...╔═╗.\n"
            ".│...│...║.║.\n"
            ".│...│...╚═╝.\n"
            ".└───┘.......\n"
            ".............\n");
  EXPECT_EQ(testlib::AttrPicture(rig.screen, around, {{0x1F, '#'}, {0x0E, 'e'}, {0x5B, '.'}}),
            ".............\n"
            ".#####...eee.\n"
            ".#...#...e.e.\n"
            ".#...#...eee.\n"
            ".#####.......\n"
            ".............\n");
}

TEST(Cursor, NormalShapeByAdapterAndHiding) {
  for (uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
    Rig rig;
    rig.config.video_mode = mode;
    bool mono = false;
    rig.Run([&](runtime::RunTime&, toolkit::Toolkit& tk) {
      mono = tk.monochrome();
      // Hidden first, so that NormalCursor has to make the cursor visible again as well as set its
      // lines: 12 and 13 in mode 7, 6 and 7 in mode 3.
      tk.HideCursor();
      tk.NormalCursor();
      tk.MoveCursor(80, 25);
    });
    EXPECT_EQ(mono, mode == 7);
    EXPECT_EQ(rig.screen.cursor_start, mode == 7 ? 12 : 6);
    EXPECT_EQ(rig.screen.cursor_end, mode == 7 ? 13 : 7);
    EXPECT_TRUE(rig.screen.cursor_visible);
    EXPECT_EQ(rig.screen.cursor_col, 79);
    EXPECT_EQ(rig.screen.cursor_row, 24);
  }
  Rig hidden;
  hidden.Run([&](runtime::RunTime&, toolkit::Toolkit& tk) { tk.HideCursor(); });
  EXPECT_FALSE(hidden.screen.cursor_visible);
}

TEST(Adapter, MonochromeWritesGoToB000) {
  Rig rig;
  rig.config.video_mode = 7;
  uint16_t segment = 0;
  rig.Run([&](runtime::RunTime&, toolkit::Toolkit& tk) {
    segment = tk.video_segment();
    tk.PutText(1, 1, "M");
  });
  EXPECT_EQ(segment, 0xB000);
  EXPECT_EQ(rig.screen.Char(0, 0), 'M');
}

}  // namespace
