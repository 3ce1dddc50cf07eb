// The programs on a real terminal, end to end: each test starts a private
// tmux server at 80 x 25, runs a program in its pane, types keys and reads
// the screen back.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "orderform/orderform_main.h"
#include "sim/scenario.h"
#include "tests/term/tmux_fixture.h"
#include "tests/term/wav.h"

namespace term_test {
namespace {

// --- The front end, through its probe program ---------------------------------

TEST_F(TmuxTest, ProbeShowsGlyphsColoursAndTheHostScreen) {
  TmuxSession& t = Start();
  t.Type(
      "clear; for i in $(seq 16); do echo; done; printf '\\033[31mRED\\033[0m HOST\\n'; " + kProbe,
      true);
  ASSERT_TRUE(t.WaitForText("PROBE READY"));
  const Rows pane = t.Pane();
  // Code page 437 glyphs for every byte, control codes included.
  EXPECT_EQ(Cells(pane[0], 0, 8), " ☺☻♥♦♣♠•");
  EXPECT_EQ(Cells(pane[3], 31, 1), "⌂");
  EXPECT_EQ(Cells(pane[6], 0, 16), "└┴┬├─┼╞╟╚╔╩╦╠═╬╧");
  EXPECT_EQ(Cells(pane[7], 0, 8), "αßΓπΣσµτ");
  // The host's screen is still there around the probe's cells, in its colours.
  EXPECT_EQ(Cells(pane[16], 0, 8), "RED HOST");
  const Rows coloured = t.Pane(true);
  const std::string before_red = coloured[16].substr(0, coloured[16].find("RED"));
  EXPECT_TRUE(before_red == "\x1b[31m" || before_red == "\x1b[31m\x1b[49m") << coloured[16];
  // PC yellow on blue (1Eh) is ANSI bright yellow on blue (the row's first
  // glyph; the blank before it shows only the blue, so the two may come in
  // either order); 4Fh white on red; 8Ah blinks in light green, on the PC's
  // black, not the terminal's own background.
  const std::string before_glyph = coloured[0].substr(0, coloured[0].find("☺"));
  EXPECT_NE(before_glyph.find("\x1b[93m"), std::string::npos) << coloured[0];
  EXPECT_NE(before_glyph.find("\x1b[44m"), std::string::npos) << coloured[0];
  EXPECT_NE(coloured[0].find("\x1b[41m"), std::string::npos) << coloured[0];
  EXPECT_NE(coloured[1].find("\x1b[5m\x1b[92m\x1b[40mBLINK"), std::string::npos) << coloured[1];
  t.Press("Escape");
}

TEST_F(TmuxTest, ProbeReceivesBiosKeyWords) {
  TmuxSession& t = Start();
  Launch(kProbe);
  ASSERT_TRUE(t.WaitForText("PROBE READY"));
  struct Case {
    const char* keys;  // tmux key names
    const char* shown;
  };
  const Case kCases[] = {
      {"a", "KEY 1E61"},      {"A", "KEY 1E41"},      {"5", "KEY 0635"},    {"Enter", "KEY 1C0D"},
      {"Tab", "KEY 0F09"},    {"BSpace", "KEY 0E08"}, {"F1", "KEY 3B00"},   {"F5", "KEY 3F00"},
      {"F10", "KEY 4400"},    {"F12", "KEY 8600"},    {"Up", "KEY 4800"},   {"Down", "KEY 5000"},
      {"Left", "KEY 4B00"},   {"Right", "KEY 4D00"},  {"Home", "KEY 4700"}, {"End", "KEY 4F00"},
      {"PPage", "KEY 4900"},  {"NPage", "KEY 5100"},  {"IC", "KEY 5200"},   {"DC", "KEY 5300"},
      {"C-Left", "KEY 7300"}, {"S-F1", "KEY 5400"},   {"BTab", "KEY 0F00"}, {"C-a", "KEY 1E01"},
  };
  for (const Case& c : kCases) {
    t.Press(c.keys);
    EXPECT_TRUE(
        t.WaitFor([&c](const Rows& p) { return p.size() > 12 && p[12].rfind(c.shown, 0) == 0; },
                  std::chrono::seconds(5)))
        << c.keys << " showed " << t.Pane()[12];
  }
  t.Press("Escape");
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(TmuxTest, ProbeEndsWithItsExitCodeStdoutAndThePaneAsItWas) {
  TmuxSession& t = Start();
  t.Type("clear; echo first host line; echo second host line", true);
  ASSERT_TRUE(t.WaitForText("second host line"));
  t.Type(kProbe + "; echo rc=$?");
  ASSERT_TRUE(t.WaitForText("; echo rc=$?"));  // the shell has echoed it
  const Rows before = t.Pane();
  t.Press("Enter");
  ASSERT_TRUE(t.WaitForText("PROBE READY"));
  t.Press("q");
  EXPECT_EQ(ExitCode(), 3);
  const Rows after = t.Pane();
  ASSERT_GE(after.size(), 5u);
  EXPECT_EQ(after[0], "first host line");
  for (int row = 0; row < 3; ++row) EXPECT_EQ(after[row], before[row]) << row;
  EXPECT_EQ(after[3], "bye");  // the program's standard output, after the screen is back
  EXPECT_EQ(after[4], "rc=3");
}

TEST_F(TmuxTest, MouseReportsMoveThePointerWhenTheSettingAsks) {
  TmuxSession& t = Start();
  Launch("QUILLA_MOUSE=1 " + kProbe);
  ASSERT_TRUE(t.WaitForText("PROBE READY"));
  // An SGR report as a terminal sends it: the left button at column 51, row 6.
  t.Type("\x1b[<0;51;6M\x1b[<0;51;6mx");
  EXPECT_TRUE(t.WaitForText("MOUSE 50,5 1")) << t.PaneText();
  t.Press("Escape");
  EXPECT_EQ(ExitCode(), 0);

  // Without the setting there is no mouse driver and the reports are dropped.
  Launch(kProbe);
  ASSERT_TRUE(t.WaitForText("PROBE READY"));
  t.Type("\x1b[<0;51;6Mx");
  EXPECT_TRUE(t.WaitForText("KEY 2D78"));
  EXPECT_EQ(t.PaneText().find("MOUSE"), std::string::npos);
  t.Press("Escape");
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(TmuxTest, CtrlCIsCtrlBreak) {
  TmuxSession& t = Start();
  Launch(kProbe);
  ASSERT_TRUE(t.WaitForText("PROBE READY"));
  t.Press("C-c");
  EXPECT_EQ(ExitCode(), 255);
}

TEST_F(TmuxTest, SignalsFromOutsideLeaveASaneTerminal) {
  struct Case {
    const char* signal;
    int exit_code;  // as the shell reports it; bash stops the line after SIGINT
  };
  for (const Case c : {Case{"TERM", 143}, Case{"HUP", 129}, Case{"INT", -1}, Case{"SEGV", 139}}) {
    SCOPED_TRACE(c.signal);
    TmuxSession& t = Start();
    t.Type("stty -g > before; sh -c 'echo $$ > pid; exec " + kProbe + "'; echo rc=$?", true);
    ASSERT_TRUE(t.WaitForText("PROBE READY"));
    ASSERT_EQ(system(("kill -" + std::string(c.signal) + " $(cat " + folder_ + "/pid)").c_str()),
              0);
    if (c.exit_code > 0) {
      EXPECT_EQ(ExitCode(), c.exit_code);
    }
    // The normal screen is back with the shell's prompt under the command.
    EXPECT_TRUE(t.WaitFor([](const Rows& p) {
      return p.size() > 2 && p[0].rfind("$ stty -g > before", 0) == 0 &&
             p[p.size() - 1].find("PROBE") == std::string::npos;
    }));
    t.Type("stty -g > after; cmp -s before after && echo SANE || echo INSANE", true);
    EXPECT_TRUE(t.WaitFor([](const Rows& p) { return HasRow(p, "SANE"); })) << t.PaneText();
    EXPECT_EQ(t.PaneText().find("PROBE READY"), std::string::npos);
  }
}

TEST_F(TmuxTest, SmallTerminalWaitsUntilItIsLargeEnough) {
  TmuxSession& t = Start(50, 10);
  Launch(kProbe);
  ASSERT_TRUE(t.WaitForText("needs a terminal of at least 40 x 12"));
  EXPECT_NE(Words(t.Pane()).find("this one is 50 x 10. Make the window larger, or press Ctrl-\\ "
                                 "to end."),
            std::string::npos)
      << t.PaneText();
  t.Resize(80, 25);
  ASSERT_TRUE(t.WaitForText("PROBE READY"));
  EXPECT_EQ(Cells(t.Pane()[6], 0, 4), "└┴┬├");
  t.Press("Escape");
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(TmuxTest, NonUtf8LocaleDrawsPlainLines) {
  TmuxSession& t = Start(80, 25, "C");
  Launch(kProbe);
  ASSERT_TRUE(t.WaitForText("PROBE READY"));
  const Rows pane = t.Pane();
  // Double and single lines both come out in the terminal's line-drawing
  // set: tmux keeps those cells as the set's letters inside SO ... SI.
  const Rows coloured = t.Pane(true);
  std::string upto_row6;
  for (int row = 0; row <= 6; ++row) upto_row6 += coloured[static_cast<size_t>(row)];
  const size_t pieces = upto_row6.rfind("mvwtqnttmlvwtqnvvwwmmllnnjl00000");
  ASSERT_NE(pieces, std::string::npos) << coloured[6];
  EXPECT_EQ(upto_row6.find_last_of("\x0e\x0f", pieces), upto_row6.rfind('\x0e', pieces));
  EXPECT_EQ(Cells(pane[2], 0, 4), "@ABC");
  EXPECT_EQ(Cells(pane[4], 0, 4), "Cuea");  // accented letters lose their accents
  t.Press("Escape");
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(TmuxTest, PrinterOutputGoesToAFileAndStderrSaysWhere) {
  TmuxSession& t = Start();
  Launch(kProbe + " 2> where.txt");
  ASSERT_TRUE(t.WaitForText("PROBE READY"));
  t.Press("p");
  ASSERT_TRUE(t.WaitForText("PRINTED 16"));
  t.Press("Escape");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(File("LPT1.PRN"), "HELLO PRINTER\r\n\f");
  EXPECT_EQ(File("where.txt"), "term_probe: printer output (LPT1) went to the file " + folder_ +
                                   "/LPT1.PRN, 16 bytes\n");
}

TEST_F(TmuxTest, PrinterDeviceErrorReachesTheProgram) {
  TmuxSession& t = Start();
  Launch("QUILLA_PRINTER=/dev/full " + kProbe + " 2> /dev/null");
  ASSERT_TRUE(t.WaitForText("PROBE READY"));
  t.Press("p");
  // The probe has no critical-error handler of its own: DOS fails the write.
  EXPECT_TRUE(t.WaitForText("PRINT ERROR"));
  t.Press("Escape");
  EXPECT_EQ(ExitCode(), 0);
}

// --- The calculator ---------------------------------------------------------

TEST_F(TmuxTest, CalcWithoutTheSwitchEndsAtOnceDrawingNothingAndSaysHowToStartIt) {
  TmuxSession& t = Start();
  Launch(kCalc + " > out.txt 2> err.txt");
  EXPECT_EQ(ExitCode(), 0);
  // The PC's program ended at once: nothing was drawn or sent.
  EXPECT_EQ(File("out.txt"), "");
  EXPECT_FALSE(HasRow(t.Pane(), "0.00"));
  // Then one line on standard error.
  EXPECT_EQ(File("err.txt"), "calc: the calculator pops up only when started as \"calc /QX\"\n");
}

TEST_F(TmuxTest, CalcPopsUpComputesMovesAndEnds) {
  TmuxSession& t = Start();
  t.Type("clear; echo host line one; echo host line two", true);
  ASSERT_TRUE(t.WaitForText("host line two"));
  t.Type(kCalc + " /QX; echo rc=$?");
  ASSERT_TRUE(t.WaitForText("/QX; echo rc=$?"));  // the shell has echoed it
  const Rows before = t.Pane();
  t.Press("Enter");
  ASSERT_TRUE(t.WaitForText("╔════")) << "the calculator did not draw its frame";
  Rows pane = t.Pane();
  // The host's screen, captured from the pane, is still there around it.
  EXPECT_EQ(Cells(pane[0], 0, 13), "host line one");
  // The frame at columns 28 to 49, rows 5 to 23; the legend; the hint on row 25.
  EXPECT_EQ(Cells(pane[4], 27, 22), "╔════════════════════╗");
  EXPECT_EQ(Cells(pane[22], 27, 22), "╚════════════════════╝");
  EXPECT_EQ(Cells(pane[8], 29, 17), "┌─────────┐ ┌───┐");
  EXPECT_EQ(Cells(pane[9], 29, 17), "│ 7  8  9 │ │ / │");
  EXPECT_EQ(Cells(pane[24], 16, 48), kStatusHint);
  EXPECT_EQ(Cells(pane[6], 30, 15), "           0.00");

  t.Type("10/4");
  t.Press("Enter");
  EXPECT_TRUE(t.WaitFor([](const Rows& p) { return Cells(p[6], 30, 15) == "           2.50"; }))
      << t.Pane()[6];

  t.Press("F5");
  EXPECT_TRUE(t.WaitForText("↑↓→← to move Calculator. <Enter> to accept."));
  t.Press("Right");
  t.Press("Down");
  EXPECT_TRUE(t.WaitFor([](const Rows& p) {
    return Cells(p[5], 28, 22) == "╔════════════════════╗";
  })) << t.Pane()[5];
  t.Press("Enter");
  EXPECT_TRUE(t.WaitFor([](const Rows& p) { return Cells(p[24], 16, 48) == kStatusHint; }));

  t.Press("Escape");
  EXPECT_EQ(ExitCode(), 0);
  const Rows after = t.Pane();
  for (int row = 0; row < 3; ++row) EXPECT_EQ(after[row], before[row]) << row;
  EXPECT_EQ(after[3], "rc=0");
}

TEST_F(TmuxTest, CalcCtrlBreakEndsWith255) {
  TmuxSession& t = Start();
  Launch(kCalc + " /qx");
  ASSERT_TRUE(t.WaitForText("╔════")) << "the calculator did not draw its frame";
  t.Press("C-c");
  EXPECT_EQ(ExitCode(), 255);
}

TEST_F(TmuxTest, CalcSigtermLeavesASaneTerminal) {
  TmuxSession& t = Start();
  t.Type("clear; stty -g > before; sh -c 'echo $$ > pid; exec " + kCalc + " /QX'; echo rc=$?",
         true);
  ASSERT_TRUE(t.WaitForText("╔════")) << "the calculator did not draw its frame";
  ASSERT_EQ(system(("kill -TERM $(cat " + folder_ + "/pid)").c_str()), 0);
  EXPECT_EQ(ExitCode(), 143);
  t.Type("stty -g > after; cmp -s before after && echo SANE || echo INSANE", true);
  EXPECT_TRUE(t.WaitFor([](const Rows& p) { return HasRow(p, "SANE"); })) << t.PaneText();
}

// --- The order form ---------------------------------------------------------------

TEST_F(TmuxTest, OrderformPrintsTheFormByteForByte) {
  TmuxSession& t = Start();
  Launch(kOrderform + " 2> where.txt");
  // The program waits for a key in its pop-up window.
  const bool waiting = t.WaitFor(
      [](const Rows& p) {
        for (const std::string& row : p) {
          if (row.rfind("rc=", 0) == 0) return false;
          if (row.find("═") != std::string::npos || row.find("─") != std::string::npos) return true;
        }
        return false;
      },
      std::chrono::seconds(10));
  ASSERT_TRUE(waiting) << "the order form did not show its window";
  t.Press("Space");
  EXPECT_EQ(ExitCode(), 0);

  // What the headless machine prints for the same key.
  sim::Scenario scenario;
  scenario.machine.program_path = "C:\\QUILLA\\ORDERFRM.EXE";
  scenario.keys = sim::Keys(" ");
  const sim::Outcome outcome = sim::RunScenario(&orderform::Main, scenario);
  ASSERT_TRUE(outcome.exited());
  ASSERT_FALSE(outcome.printed.empty());
  const std::string expected(outcome.printed.begin(), outcome.printed.end());
  EXPECT_EQ(File("LPT1.PRN"), expected);
  EXPECT_NE(File("where.txt")
                .find("orderform: printer output (LPT1) went to the file " + folder_ + "/LPT1.PRN"),
            std::string::npos);
}

}  // namespace
}  // namespace term_test

namespace term_test {
namespace {

TEST_F(TmuxTest, OrderformTunePlaysWithItsFrequenciesAndDurations) {
  TmuxSession& t = Start();
  const std::string wav = folder_ + "/tune.wav";
  Launch("QUILLA_ALSA_DEVICE='file:FILE=" + wav + ",FORMAT=wav' " + kOrderform + " 2>/dev/null");
  ASSERT_TRUE(t.WaitForText("press any key")) << "the order form did not show its prompt";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  t.Press("Space");
  EXPECT_EQ(ExitCode(), 0);

  sim::Scenario scenario;
  scenario.machine.program_path = "C:\\QUILLA\\ORDERFRM.EXE";
  scenario.keys = sim::Keys(" ");
  const sim::Outcome outcome = sim::RunScenario(&orderform::Main, scenario);
  const std::vector<sim::Tone> tones = Sounding(outcome.tones);
  const std::vector<Burst> bursts = Bursts(wav, 44100);
  ExpectBurstsAre(bursts, tones);
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < tones.size(); ++i) {
    SCOPED_TRACE(i);
    // Each wait (a note, then a gap) may wake up to 5 ms late, and a start
    // adds up the waits before it.
    EXPECT_NEAR(bursts[i].start_ms - bursts[0].start_ms,
                static_cast<double>(tones[i].start_us - tones[0].start_us) / 1000.0,
                5.0 * static_cast<double>(2 * i));
  }
}

}  // namespace
}  // namespace term_test
