/*
 * Runs small programs against the run time on a simulated PC and checks what they leave behind:
 * parameters, video mode, screen cells, error reports, keys, tones and interrupt vectors. Most
 * tests build a scenario, pass a lambda that calls Start, does its work and ends through Halt or
 * an error, and then inspect the returned outcome. What the program alone can see is checked
 * inside the lambda or handed out through a shared string. Machine cursor positions go in counted
 * from 1, while the outcome's screen counts from 0.
 */
#include "runtime/run_time.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/bios.h"
#include "pc/machine/clocks.h"
#include "sim/scenario.h"
#include "testing/rig.h"

namespace runtime {
namespace {

// Test programs publish what they saw here; each test resets it.
std::string g_seen;

sim::Scenario WithTail(std::string_view tail) {
  sim::Scenario s;
  s.machine.command_tail.assign(tail.begin(), tail.end());
  return s;
}

TEST(RunTimeParams, ParametersAreRunsOfCharactersAboveTheBlank) {
  struct Case {
    std::string tail;
    std::string expected;  // the parameters, each followed by '|'
  };
  // In the fourth case the bytes 01 and 1F separate just as blanks do, leaving a and b. In the
  // fifth, 80 and FF belong to a parameter, so bytes must compare as unsigned. The last tail is
  // one blank and 126 letters, 127 bytes in all, the longest DOS passes.
  const Case cases[] = {
      {"", ""},
      {" /QX", "/QX|"},
      {"\t/qx extra words", "/qx|extra|words|"},
      {"   a  \x01 b\x1F", "a|b|"},
      {" \x80\xFF x", "\x80\xFF|x|"},
      {std::string(" ") + std::string(126, 'z'), std::string(126, 'z') + "|"},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    sim::RunScenario(
        [](RunTime& rt) {
          rt.Start();
          for (int i = 1; i <= rt.ParamCount(); ++i) {
            g_seen += std::string(rt.ParamStr(i).view()) + "|";
          }
          // Asking for one parameter past the last gives an empty text, not an error.
          EXPECT_TRUE(rt.ParamStr(rt.ParamCount() + 1).empty());
          rt.Halt(0);
        },
        WithTail(c.tail));
    EXPECT_EQ(g_seen, c.expected) << c.tail;
  }
}

TEST(RunTimeParams, ParameterZeroIsTheProgramsPath) {
  sim::Scenario s;
  s.machine.program_path = "C:\\QUILLA\\VORNIK.EXE";
  g_seen.clear();
  sim::RunScenario(
      [](RunTime& rt) {
        rt.Start();
        g_seen = std::string(rt.ParamStr(0).view());
        rt.Halt(0);
      },
      s);
  EXPECT_EQ(g_seen, "C:\\QUILLA\\VORNIK.EXE");
}

TEST(RunTimeStart, EveryModeEndsAsAnEightyColumnTextMode) {
  struct Case {
    uint8_t start_mode;
    uint8_t end_mode;
  };
  // Graphics modes become colour text; 40-column text modes their 80-column
  // counterparts; 80-column text modes stay.
  for (const Case c : {Case{4, 3}, Case{0x13, 3}, Case{6, 3}, Case{0, 2}, Case{1, 3}, Case{7, 7},
                       Case{3, 3}, Case{2, 2}}) {
    sim::Scenario s;
    s.machine.video_mode = c.start_mode;
    const sim::Outcome o = sim::RunScenario(
        [](RunTime& rt) {
          rt.Start();
          rt.Halt(0);
        },
        s);
    // The conversion to int makes a failure print the mode as a number; a uint8_t would be
    // streamed as a character.
    EXPECT_EQ(o.screen.mode, c.end_mode) << int{c.start_mode};
    EXPECT_EQ(o.screen.columns, 80) << int{c.start_mode};
  }
}

TEST(RunTimeStart, TheNormalAttributeIsTheCellUnderTheCursorWithoutBlink) {
  sim::Scenario s;
  s.machine.screen.assign(4000, 0x07);
  // The attribute byte of column 5, row 10 counted from 1, where the cursor is put below. Bit 7 is
  // the blink bit: 0x9F without it is 0x1F.
  s.machine.screen[(9 * 80 + 4) * 2 + 1] = 0x9F;
  s.machine.cursor_col = 5;
  s.machine.cursor_row = 10;
  const sim::Outcome o = sim::RunScenario(
      [](RunTime& rt) {
        rt.Start();
        EXPECT_EQ(rt.normal_attr(), 0x1F);
        rt.ClrScr();
        rt.Halt(0);
      },
      s);
  EXPECT_EQ(o.text_attr, 0x1F);
  // This cell is far from the cursor, so its attribute shows that ClrScr fills the screen with the
  // normal one.
  EXPECT_EQ(o.screen.Attr(40, 20), 0x1F);
  EXPECT_EQ(o.screen.Char(40, 20), ' ');
  EXPECT_EQ(o.screen.cursor_col, 0);
  EXPECT_EQ(o.screen.cursor_row, 0);
}

TEST(RunTimeEnd, TheErrorReportGoesToStandardOutputAndBecomesTheExitCode) {
  const sim::Outcome o = sim::RunScenario(
      [](RunTime& rt) {
        rt.Start();
        rt.RunError(159, pc::FarAddr{0x0001, 0x002A});
      },
      sim::Scenario{});
  EXPECT_EQ(o.console, "Runtime error 159 at 0001:002A.\r\n");
  EXPECT_EQ(o.result.exit_code, 159);
  // The report is 31 characters long without its line break.
  EXPECT_EQ(o.screen.RowText(0).substr(0, 31), "Runtime error 159 at 0001:002A.");
}

TEST(RunTimeEnd, AFailedAllocationReportsOutOfMemory) {
  sim::Scenario s;
  s.heap_bytes = 100;
  const sim::Outcome o = sim::RunScenario(
      [](RunTime& rt) {
        rt.Start();
        EXPECT_NE(rt.AllocateOrFail(100, pc::FarAddr{}), nullptr);
        // The first request took all 100 bytes, so even one more byte fails, and the address given
        // here is the one reported. The call must end the program instead of returning null.
        rt.AllocateOrFail(1, pc::FarAddr{0x0002, 0x0010});
        ADD_FAILURE() << "the allocation returned";
      },
      s);
  EXPECT_EQ(o.console, "Runtime error 203 at 0002:0010.\r\n");
  EXPECT_EQ(o.result.exit_code, 203);
}

TEST(RunTimeScreen, WriteWrapsAtTheWindowEdgeAndScrollsIt) {
  sim::Scenario s;
  s.machine.screen.assign(4000, 0);
  for (size_t i = 0; i < 4000; i += 2) {
    s.machine.screen[i] = '.';
    s.machine.screen[i + 1] = 0x07;
  }
  const sim::Outcome o = sim::RunScenario(
      [](RunTime& rt) {
        rt.Start();
        rt.Window(11, 3, 15, 4);  // 5 columns, 2 rows
        rt.set_text_attr(0x4E);
        rt.Write("abcdefg");
        // The first five letters fill row 1 of the window and fg starts row 2, so the cursor
        // stands at column 3, row 2, counted within the window.
        EXPECT_EQ(rt.WhereX(), 3);
        EXPECT_EQ(rt.WhereY(), 2);
        rt.Write("\r\nxyz");  // scrolls the window: row 3 now holds "fg"
        rt.Halt(0);
      },
      s);
  // The slice covers columns 8 to 16 from 0: two cells left of the window, its five columns 10 to
  // 14, and two cells to the right. The dots behind fg are cells the text never reached; they
  // moved up with the row.
  EXPECT_EQ(o.screen.RowText(2).substr(8, 9), "..fg.....");
  EXPECT_EQ(o.screen.RowText(3).substr(8, 9), "..xyz  ..");
  EXPECT_EQ(o.screen.Attr(10, 2), 0x4E);
  EXPECT_EQ(o.screen.Attr(14, 3), 0x4E);  // the blank scrolled in
  EXPECT_EQ(o.screen.Attr(15, 3), 0x07);
  // The window starts at column 10 from 0, and xyz moves the cursor on by three.
  EXPECT_EQ(o.screen.cursor_col, 13);
  EXPECT_EQ(o.screen.cursor_row, 3);
}

TEST(RunTimeKeys, AnExtendedKeyComesAsZeroThenItsScanCode) {
  sim::Scenario s;
  s.keys = sim::Keys("{F1}a");
  g_seen.clear();
  sim::RunScenario(
      [](RunTime& rt) {
        rt.Start();
        EXPECT_TRUE(rt.KeyPressed());
        g_seen.push_back(static_cast<char>(rt.ReadKey()));
        EXPECT_TRUE(rt.KeyPressed());  // the scan code is still to come
        g_seen.push_back(static_cast<char>(rt.ReadKey()));
        g_seen.push_back(static_cast<char>(rt.ReadKey()));
        rt.Halt(0);
      },
      s);
  // The length is given because the text starts with a zero byte. The literal is split because the
  // a would otherwise be read as another hex digit of \x3B.
  EXPECT_EQ(g_seen, std::string("\0\x3B"
                                "a",
                                3));
}

TEST(RunTimeKeys, ARecordedBreakEndsTheProgramAtTheNextKeyRead) {
  sim::Scenario s;
  s.keys = sim::Keys("{Ctrl-Break}");
  s.machine.cursor_col = 3;
  s.machine.cursor_row = 2;
  const sim::Outcome o = sim::RunScenario(
      [](RunTime& rt) {
        rt.Start();
        rt.set_text_attr(0x1E);
        rt.ReadKey();
        ADD_FAILURE() << "the read returned";
      },
      s);
  EXPECT_EQ(o.result.exit_code, 255);
  // The cursor started at column 3, row 2 from 1, which is column 2, row 1 here. The ^C goes to
  // the screen in the current attribute, while standard output stays empty.
  EXPECT_EQ(o.screen.RowText(1).substr(2, 2), "^C");
  EXPECT_EQ(o.screen.Attr(2, 1), 0x1E);
  EXPECT_EQ(o.screen.cursor_col, 0);  // the line break
  EXPECT_EQ(o.screen.cursor_row, 2);
  EXPECT_EQ(o.console, "");
}

TEST(RunTimeKeys, WithRecordingOffABreakIsJustAKey) {
  sim::Scenario s;
  s.keys = sim::Keys("{Ctrl-Break}");
  const sim::Outcome o = sim::RunScenario(
      [](RunTime& rt) {
        rt.Start();
        rt.SetBreakRecording(false);
        // Waits with recording off until the break has arrived as a key; only then is recording
        // turned on again.
        while (!rt.KeyPressed()) {
        }
        rt.SetBreakRecording(true);
        const pc::bios::Key key = pc::bios::ReadKey(rt.bus());
        // The break reads as character 0 with scan code 0. The exit code carries the verdict out:
        // 7 for that key, 1 for another.
        rt.Halt(key.ch == 0 && key.scan == 0 ? 7 : 1);
      },
      s);
  EXPECT_EQ(o.result.exit_code, 7);
}

TEST(RunTimeSound, ToneAndDelayAreRecordedInVirtualTime) {
  const sim::Outcome o = sim::RunScenario(
      [](RunTime& rt) {
        rt.Start();
        rt.Sound(1200);
        rt.Delay(60);
        rt.NoSound();
        rt.Delay(20);
        rt.Sound(1000);
        rt.Delay(30);
        rt.NoSound();
        rt.Halt(0);
      },
      sim::Scenario{});
  ASSERT_EQ(o.tones.size(), 2u);
  EXPECT_EQ(o.tones[0].freq_hz, 1200u);
  EXPECT_EQ(o.tones[0].duration_us, 60'000u);
  // The second tone starts after 60 ms of sound and 20 ms of silence. Its own 30 ms bring the run
  // to 110 ms, so nothing but the delays moves the clock.
  EXPECT_EQ(o.tones[1].start_us, 80'000u);
  EXPECT_EQ(o.tones[1].freq_hz, 1000u);
  EXPECT_EQ(o.tones[1].duration_us, 30'000u);
  EXPECT_EQ(o.elapsed_us, 110'000u);
}

TEST(RunTimeEnd, TheVectorsArePutBackAtTheEnd) {
  testlib::RigSetup setup;
  setup.heap_bytes = 16;
  setup.clock = {2026, 1, 1, 0, 0, 0};
  testlib::Rig rig(setup);
  pc::machine::Machine& machine = rig.machine();
  const pc::machine::RunResult result = rig.Run([&](RunTime& rt) {
    for (uint8_t vector : {0x00, 0x1B, 0x23, 0x24}) {
      // HookVector returns the handler it replaces, so hooking null is the way to look at a
      // vector. That also unhooks it, hence the second call, which puts the run time's handler
      // back before the program ends.
      pc::InterruptHandler* ours = machine.HookVector(vector, nullptr);
      EXPECT_NE(ours, nullptr);
      machine.HookVector(vector, ours);
    }
    rt.Halt(9);
  });
  EXPECT_EQ(result.exit_code, 9);
  for (uint8_t vector : {0x00, 0x1B, 0x23, 0x24}) {
    // After the run the vectors hold null again.
    EXPECT_EQ(machine.HookVector(vector, nullptr), nullptr) << int{vector};
  }
}

}  // namespace
}  // namespace runtime
