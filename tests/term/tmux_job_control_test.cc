// Job control and the ways a run can be stopped or ended from outside, end
// to end in tmux with an interactive shell: suspended by the suspend
// character or a signal and brought back with fg, the program goes on as if
// nothing had happened; and a terminal without an alternate screen gets the
// shell's screen back from a signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "calc/calc_main.h"
#include "orderform/orderform_main.h"
#include "pc/cp437.h"
#include "sim/key_script.h"
#include "sim/scenario.h"
#include "tests/term/tmux_fixture.h"

namespace term_test {
namespace {

// A row of the PC's screen as the pane shows it: its glyphs, without the
// blanks at its end.
std::string RowText(const pc::machine::Screen& screen, int row) {
  std::string text;
  for (int col = 0; col < screen.columns; ++col) {
    const uint8_t ch = screen.cells[static_cast<size_t>((row * screen.columns + col) * 2)];
    pc::cp437::AppendCodePointUtf8(text, ch == 0 ? U' ' : pc::cp437::ToUnicode(ch));
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string Trimmed(const std::string& row) {
  const size_t end = row.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : row.substr(0, end + 1);
}

// The pane shows the PC's screen of a headless run of the same keys.
::testing::AssertionResult PaneIsThePcs(const Rows& pane, const pc::machine::Screen& screen) {
  if (static_cast<int>(pane.size()) < screen.rows) {
    return ::testing::AssertionFailure() << "the pane has " << pane.size() << " rows";
  }
  for (int row = 0; row < screen.rows; ++row) {
    if (Trimmed(pane[static_cast<size_t>(row)]) != RowText(screen, row)) {
      return ::testing::AssertionFailure()
             << "row " << row << ": \"" << pane[row] << "\" where the PC shows \""
             << RowText(screen, row) << "\"";
    }
  }
  return ::testing::AssertionSuccess();
}

pc::machine::Screen CalcScreenAfter(const std::string& keys) {
  sim::Scenario scenario;
  scenario.machine.command_tail = sim::CommandTail("/QX");
  scenario.keys = sim::Keys(keys);
  return sim::RunScenario(&calc::Main, scenario).screen;
}

// The pane's terminal as the program left it: "raw" when it reads bytes as
// they come without echo, "cooked" otherwise.
std::string LineMode(const TmuxSession& t) {
  std::string tty = t.Tmux("display-message -p -t e2e '#{pane_tty}'");
  while (!tty.empty() && (tty.back() == '\n' || tty.back() == ' ')) tty.pop_back();
  FILE* p = popen(("stty -F " + tty + " -a").c_str(), "r");
  std::string out;
  char buffer[512];
  while (p != nullptr && fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  if (p != nullptr) pclose(p);
  const bool raw = out.find("-icanon") != std::string::npos &&
                   out.find("-echo ") != std::string::npos &&
                   out.find("-isig") != std::string::npos;
  return raw ? "raw" : "cooked";
}

bool AlternateScreen(const TmuxSession& t) {
  return t.Tmux("display-message -p -t e2e '#{alternate_on}'").rfind('1', 0) == 0;
}

bool Stopped(const Rows& pane) {
  for (const std::string& row : pane) {
    if (row.find("Stopped") != std::string::npos) return true;
  }
  return false;
}

TEST_F(TmuxTest, ASuspendedCalculatorGivesTheTerminalBackAndGoesOnAfterFg) {
  const auto pid = [this] { return static_cast<pid_t>(std::atoi(File("pid").c_str())); };
  enum class How { kSuspendKey, kSigtstp, kSigstopThenSigcont };
  struct Case {
    const char* name;
    How how;
  };
  const Case kCases[] = {
      {"the suspend character (Ctrl-Z)", How::kSuspendKey},
      {"kill -TSTP", How::kSigtstp},
      {"kill -STOP, kill -CONT", How::kSigstopThenSigcont},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TmuxSession& t = Start();
    // The exit code is asked for after fg: a job that stops ends the command
    // line as far as the shell is concerned.
    t.Type("clear; stty -g > before; QUILLA_HOST_SCREEN=blank sh -c 'echo $$ > pid; exec " + kCalc +
               " /QX'",
           true);
    ASSERT_TRUE(t.WaitForText("╔════"));
    t.Type("12+");
    ASSERT_TRUE(t.WaitFor([](const Rows& p) { return Cells(p[6], 30, 15) == "          12.00"; }));
    switch (c.how) {
      case How::kSuspendKey:
        t.Press("C-z");
        break;
      case How::kSigtstp:
        kill(pid(), SIGTSTP);
        break;
      case How::kSigstopThenSigcont:
        kill(pid(), SIGSTOP);
        break;
    }
    // The shell has the terminal: its own screen, its own line settings.
    ASSERT_TRUE(t.WaitFor(Stopped)) << t.PaneText();
    if (c.how != How::kSigstopThenSigcont) {
      // (SIGSTOP cannot be caught: the shell's own restore is all there is.)
      EXPECT_FALSE(AlternateScreen(t));
      EXPECT_TRUE(Sane(t));
    } else {
      // Continued in the background it leaves the shell's terminal alone,
      // and stops again when it reads it.
      kill(pid(), SIGCONT);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      t.Type("echo the shell has it", true);
      EXPECT_TRUE(t.WaitForText("the shell has it"));
    }
    t.Type("clear; fg; echo rc=$?", true);
    ASSERT_TRUE(t.WaitFor([](const Rows& p) { return Cells(p[6], 30, 15) == "          12.00"; }))
        << t.PaneText();
    EXPECT_TRUE(AlternateScreen(t));
    EXPECT_EQ(LineMode(t), "raw");
    // The keys go on from where they were: nothing typed reached the PC.
    t.Type("3=");
    ASSERT_TRUE(t.WaitFor([](const Rows& p) { return Cells(p[6], 30, 15) == "          15.00"; }))
        << t.PaneText();
    EXPECT_TRUE(PaneIsThePcs(t.Pane(), CalcScreenAfter("12+3=")));
    t.Press("Escape");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(Sane(t));
  }
}

TEST_F(TmuxTest, ASuspendedOrderFormTakesNoKeyAndPrintsAfterFg) {
  TmuxSession& t = Start();
  t.Type("clear; stty -g > before; " + kOrderform + " > out 2> err", true);
  ASSERT_TRUE(t.WaitForText("press any key when ready", std::chrono::seconds(20)));
  t.Press("C-z");
  ASSERT_TRUE(t.WaitFor(Stopped)) << t.PaneText();
  EXPECT_FALSE(AlternateScreen(t));
  EXPECT_TRUE(Sane(t));
  t.Type("clear; fg; echo rc=$?", true);
  // Its prompt again, whole, and the suspend character was no key of its.
  ASSERT_TRUE(t.WaitForText("press any key when ready")) << t.PaneText();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(File("LPT1.PRN"), "");
  sim::Scenario scenario;
  const pc::machine::Screen prompt = sim::RunScenario(&orderform::Main, scenario).screen;
  EXPECT_TRUE(PaneIsThePcs(t.Pane(), prompt));
  EXPECT_EQ(LineMode(t), "raw");
  t.Press("Space");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_FALSE(File("LPT1.PRN").empty());
  EXPECT_TRUE(Sane(t));
}

// On a terminal without an alternate screen, a signal that ends the run in
// the middle of it draws the shell's screen back where it was, from bytes
// prepared before: every row as the shell had it, and the shell goes on
// under its command line.
TEST_F(TmuxTest, WithoutAnAlternateScreenASignalGivesTheShellsScreenBack) {
  const auto pid = [this] { return static_cast<pid_t>(std::atoi(File("pid").c_str())); };
  for (const char* term : {"vt100", "linux"}) {
    for (const int sig : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(term) + " " + std::to_string(sig));
      TmuxSession& t = Start();
      t.Type("clear; echo first host line; echo second host line", true);
      ASSERT_TRUE(t.WaitForText("second host line"));
      t.Type(std::string("TERM=") + term + " sh -c 'echo $$ > pid; exec " + kCalc +
             " /QX'; echo rc=$?");
      ASSERT_TRUE(t.WaitForText("/QX'; echo rc=$?"));
      const Rows before = t.Pane();
      t.Press("Enter");
      ASSERT_TRUE(t.WaitForText("0.00")) << t.PaneText();
      t.Type("12+");
      ASSERT_TRUE(t.WaitForText("12.00"));
      kill(pid(), sig);
      EXPECT_EQ(ExitCode(), 128 + sig);
      const Rows after = t.Pane();
      for (int row = 0; row < 3; ++row) EXPECT_EQ(after[row], before[row]) << row;
      // The shell's own word on the signal, then the code, then its prompt.
      EXPECT_EQ(after[3], sig == SIGTERM ? "Terminated" : "Hangup");
      EXPECT_EQ(after[4], "rc=" + std::to_string(128 + sig));
      for (size_t row = 6; row < after.size(); ++row) {
        EXPECT_EQ(after[row].find_first_not_of(' '), std::string::npos)
            << row << ": " << after[row];
      }
    }
  }
}

}  // namespace
}  // namespace term_test
