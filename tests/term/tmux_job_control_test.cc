// Job control and the ways a run can be stopped or ended from outside, end
// to end in tmux with an interactive shell: suspended by the suspend
// character or a signal and brought back with fg, the program goes on as if
// nothing had happened; a terminal without an alternate screen gets the
// shell's screen back from a signal; and the restore reaches the terminal
// while a paste is still arriving.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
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

std::string Capability(const std::string& term, const std::string& name) {
  FILE* p = popen(("tput -T " + term + " " + name).c_str(), "r");
  std::string out;
  char buffer[256];
  size_t n = 0;
  while (p != nullptr && (n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  if (p != nullptr) pclose(p);
  return out;
}

// The code the shell wrote to the file `name` in `folder`, or -1 when none
// came in time. (A file, not the pane: a suspend character flushes what the
// shell writes to the terminal as well.)
int CodeIn(const std::string& folder, const std::string& name, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  do {
    std::ifstream in(folder + "/" + name);
    std::string line;
    if (std::getline(in, line) && in.good()) return std::atoi(line.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  return -1;
}

// Whether the terminal was last given back, not taken: the restore after
// the last switch to the alternate screen, the cursor shown after the last
// time it was hidden.
bool GivenBack(const std::string& bytes, const std::string& smcup, const std::string& rmcup,
               const std::string& civis, const std::string& cnorm) {
  const size_t taken = bytes.rfind(smcup);
  const size_t back = bytes.rfind(rmcup);
  const size_t hidden = bytes.rfind(civis);
  const size_t shown = bytes.rfind(cnorm);
  return back != std::string::npos && (taken == std::string::npos || back > taken) &&
         shown != std::string::npos && (hidden == std::string::npos || shown > hidden);
}

// 20,000 suspend characters pasted right after the key that ends the order
// form: the program stops at the first one it reads (and goes on after fg,
// perhaps to stop again while the paste still arrives) or ends; each time
// the shell has the terminal, whatever the kernel did with the characters
// as the line settings came back, the terminal's own restore has reached
// it. Fifty runs, each with a log of every byte the pane was sent.
TEST_F(TmuxTest, TheRestoreArrivesWhileAPasteOfSuspendCharactersGoesOn) {
  constexpr int kRuns = 50;
  const std::string term = "tmux-256color";
  const std::string smcup = Capability(term, "smcup");
  const std::string rmcup = Capability(term, "rmcup");
  const std::string civis = Capability(term, "civis");
  const std::string cnorm = Capability(term, "cnorm");
  ASSERT_FALSE(rmcup.empty());
  ASSERT_FALSE(cnorm.empty());
  std::ofstream(folder_ + "/storm", std::ios::binary) << std::string(20000, '\x1a');
  TmuxSession& t = Start();
  t.Type("stty -g > before", true);
  t.Tmux("load-buffer -b storm " + ShellQuote(folder_ + "/storm"));
  int lost = 0;
  int stops = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    const std::string log = folder_ + "/pane." + std::to_string(run);
    const std::string prefix = "rc." + std::to_string(run) + ".";
    t.Type("clear; TERM=" + term + " QUILLA_SOUND=off " + kOrderform + " > out 2> err; echo $? > " +
               prefix + "0",
           true);
    ASSERT_TRUE(t.WaitForText("press any key when ready", std::chrono::seconds(20)));
    t.Tmux("pipe-pane -t e2e " + ShellQuote("cat > " + ShellQuote(log)));
    t.Tmux("send-keys -t e2e Space \\; paste-buffer -b storm -t e2e");
    int code = CodeIn(folder_, prefix + "0", std::chrono::seconds(20));
    for (int again = 1; code == 128 + SIGTSTP && again < 100; ++again) {
      ++stops;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the log has what tmux got
      if (!GivenBack(File("pane." + std::to_string(run)), smcup, rmcup, civis, cnorm)) ++lost;
      // While the paste still arrives, each suspend character flushes what
      // the shell was typed: the command goes again until it is taken.
      const std::string name = prefix + std::to_string(again);
      code = -1;
      for (int attempt = 0; attempt < 20 && code < 0; ++attempt) {
        t.Press("C-u");
        t.Type("fg > /dev/null; echo $? > " + name, true);
        code = CodeIn(folder_, name, std::chrono::seconds(1));
      }
    }
    ASSERT_EQ(code, 0) << t.PaneText();
    t.Tmux("pipe-pane -t e2e");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!GivenBack(File("pane." + std::to_string(run)), smcup, rmcup, civis, cnorm)) ++lost;
  }
  EXPECT_EQ(lost, 0) << "times the shell had the terminal back without its restore";
  std::cout << "[ STORM    ] " << kRuns << " runs, " << stops << " suspended by the paste\n";
  EXPECT_TRUE(Sane(t));
}

}  // namespace
}  // namespace term_test
