// A session recorded on the terminal (QUILLA_RECORD) and replayed headless:
// the pane before every key the program took is the replay's screen at that
// key, and what the printer got and the speaker played is what the replay
// prints and plays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "apps/pcsim_options.h"
#include "apps/programs.h"
#include "sim/key_script.h"
#include "sim/scenario.h"
#include "tests/term/tmux_fixture.h"
#include "tests/term/wav.h"

namespace term_test {
namespace {

std::string TrimmedRight(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// The pane once it has changed from `before` (or a second has passed: some
// keys change nothing) and then stayed as it is for 150 ms.
Rows Settled(const TmuxSession& t, const Rows& before) {
  t.WaitFor([&](const Rows& p) { return p != before; }, std::chrono::milliseconds(1000));
  Rows pane = t.Pane();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Rows again = t.Pane();
    if (again == pane) return pane;
    pane = std::move(again);
  }
}

// The recording replayed as pcsim reads it (its head's settings too), with
// a {Snap} before every event: snapshot i is the screen when the program
// took event i.
sim::Outcome Replay(const std::string& recording) {
  const apps::PcsimParse parse = apps::ParsePcsimOptions({"--keys-file", recording});
  EXPECT_TRUE(parse.ok) << parse.error;
  sim::Scenario scenario = parse.options.scenario;
  std::vector<sim::ScriptStep> steps;
  const sim::ScriptStep snap =
      sim::ScriptStep::Input(pc::machine::InputEvent{pc::machine::InputKind::kSnapshot});
  for (const sim::ScriptStep& step : scenario.keys) {
    if (!step.is_wait()) steps.push_back(snap);
    steps.push_back(step);
  }
  scenario.keys = std::move(steps);
  const apps::Program* program = apps::FindProgram(parse.options.program);
  EXPECT_NE(program, nullptr) << parse.options.program;
  if (program == nullptr) return {};
  return sim::RunScenario(program->main, scenario);
}

void ExpectPaneIs(const Rows& pane, const sim::Screen& screen, size_t key) {
  ASSERT_EQ(pane.size(), 25u);
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(TrimmedRight(pane[static_cast<size_t>(row)]), TrimmedRight(screen.RowText(row)))
        << "before key " << key + 1 << ", row " << row + 1;
  }
}

TEST_F(TmuxTest, CalcSessionRecordedReplaysFrameForFrame) {
  TmuxSession& t = Start();
  Launch("echo host line; QUILLA_RECORD=session.keys " + kCalc + " /QX");
  ASSERT_TRUE(t.WaitForText("╔════")) << "the calculator did not draw its frame";
  // Digits, the operators, memory, decimals, a move, and Esc (tmux names).
  const std::vector<std::string> keys = {"1",  "2",  "+",    "3",     "4", "Enter", "M",
                                         "C",  "7",  "/",    "8",     "=", "D",     "4",
                                         "F5", "Up", "Left", "Enter", "M", "R",     "Escape"};
  std::vector<Rows> panes;
  Rows pane = Settled(t, {});
  for (const std::string& key : keys) {
    panes.push_back(pane);
    t.Press(key);
    if (key != "Escape") pane = Settled(t, pane);
  }
  EXPECT_EQ(ExitCode(), 0);

  const std::string recording = folder_ + "/session.keys";
  const sim::Outcome replay = Replay(recording);
  EXPECT_TRUE(replay.exited());
  ASSERT_EQ(replay.snapshots.size(), keys.size()) << File("session.keys");
  for (size_t i = 0; i < keys.size(); ++i) ExpectPaneIs(panes[i], replay.snapshots[i], i);
  // Esc gives the host its screen back: the replay ends over it too.
  EXPECT_EQ(TrimmedRight(replay.screen.RowText(0)).rfind("$ echo host line;", 0), 0u)
      << replay.screen.RowText(0);
}

TEST_F(TmuxTest, OrderformSessionRecordedPrintsTheSameForm) {
  TmuxSession& t = Start();
  // The speaker into a WAV file, to hear the tones the terminal played.
  const std::string wav = folder_ + "/tune.wav";
  Launch("QUILLA_ALSA_DEVICE='file:FILE=" + wav + ",FORMAT=wav' QUILLA_RECORD=session.keys " +
         kOrderform + " 2> stderr.txt");
  ASSERT_TRUE(t.WaitFor(
      [](const Rows& p) {
        for (const std::string& row : p) {
          if (row.rfind("rc=", 0) == 0) return false;
          if (row.find("═") != std::string::npos || row.find("─") != std::string::npos) return true;
        }
        return false;
      },
      std::chrono::seconds(10)));
  const Rows prompt = Settled(t, {});
  t.Press("x");
  EXPECT_EQ(ExitCode(), 0) << File("stderr.txt");

  const sim::Outcome replay = Replay(folder_ + "/session.keys");
  EXPECT_TRUE(replay.exited());
  ASSERT_EQ(replay.snapshots.size(), 1u) << File("session.keys");
  ExpectPaneIs(prompt, replay.snapshots[0], 0);
  ASSERT_FALSE(replay.printed.empty());
  EXPECT_EQ(File("LPT1.PRN"), std::string(replay.printed.begin(), replay.printed.end()));
  // The replay's tones are the ones the terminal played.
  ExpectBurstsAre(Bursts(wav, 44100), Sounding(replay.tones));
}

TEST_F(TmuxTest, RecordingThatCannotBeWrittenIsRefusedBeforeTheTerminalIsTaken) {
  TmuxSession& t = Start();
  Launch("QUILLA_RECORD=no/such/folder/session.keys " + kCalc + " /QX 2> stderr.txt");
  EXPECT_EQ(ExitCode(), 2);
  EXPECT_EQ(File("stderr.txt"),
            "calc: QUILLA_RECORD: cannot write no/such/folder/session.keys: No such file or "
            "directory\n");
  // Nothing was drawn: the pane holds only the shell's lines.
  EXPECT_EQ(t.Pane()[1], "rc=2");
}

// Nothing is changed before the program looks for input: a start that
// records nothing (the calculator without its switch) leaves the earlier
// recording whole; a FIFO nobody reads is refused at once, not waited for.
TEST_F(TmuxTest, ARecordingChangesNothingUntilTheProgramLooksForInput) {
  Start();
  Launch("printf '{#earlier}1' > r.keys; printf screen > r.keys.screen; QUILLA_RECORD=r.keys " +
         kCalc + " 2> stderr.txt");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(File("r.keys"), "{#earlier}1");
  EXPECT_EQ(File("r.keys.screen"), "screen");
  // A screen file that is a link is refused, and neither file is touched.
  Launch(
      "printf precious > precious.txt; rm r.keys.screen; ln -s precious.txt r.keys.screen; "
      "QUILLA_RECORD=r.keys " +
      kCalc + " /QX 2> stderr.txt");
  EXPECT_EQ(ExitCode(std::chrono::seconds(5)), 2);
  EXPECT_EQ(File("stderr.txt"),
            "calc: QUILLA_RECORD: cannot write r.keys.screen: a symbolic link (the screen is "
            "written only as a regular file)\n");
  EXPECT_EQ(File("precious.txt"), "precious");
  EXPECT_EQ(File("r.keys"), "{#earlier}1");
  Launch("mkfifo fifo.keys; QUILLA_RECORD=fifo.keys " + kCalc + " /QX 2> stderr.txt");
  EXPECT_EQ(ExitCode(std::chrono::seconds(5)), 2);
  EXPECT_EQ(File("stderr.txt"),
            "calc: QUILLA_RECORD: cannot write fifo.keys: a FIFO without a reader (start its "
            "reader first)\n");
}

// A recording's reader that stops reading holds the program up to the
// recording's time-out, but never the quit key: it ends the program at once.
TEST_F(TmuxTest, AStalledRecordingReaderNeverHoldsTheQuitKey) {
  TmuxSession& t = Start();
  const std::string fifo = folder_ + "/fifo.keys";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // This test is the reader: it opens the FIFO, makes it small, reads nothing.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);
  Launch("QUILLA_RECORD=fifo.keys QUILLA_RECORD_TIMEOUT=600 " + kCalc + " /QX");
  ASSERT_TRUE(t.WaitForText("╔════")) << "the calculator did not draw its frame";
  t.Type(std::string(6000, '1'));  // more than the FIFO holds
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto quit = std::chrono::steady_clock::now();
  t.Tmux("send-keys -t e2e -H 1c");  // the quit character (Ctrl-backslash)
  EXPECT_EQ(ExitCode(std::chrono::seconds(10)), 131);
  EXPECT_LT(std::chrono::steady_clock::now() - quit, std::chrono::seconds(3));
  // The program had filled the FIFO and was waiting for its reader.
  size_t held = 0;
  char buffer[8192];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) held += static_cast<size_t>(n);
  EXPECT_EQ(held, 4096u);
  ::close(reader);
}

}  // namespace
}  // namespace term_test
