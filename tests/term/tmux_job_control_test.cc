// Job control and the ways a run can be stopped or ended from outside, end
// to end in tmux with an interactive shell: suspended by the suspend
// character or a signal and brought back with fg, the program goes on as if
// nothing had happened; sent to the background it stops there and writes
// nothing, whatever ends it; and a terminal without an alternate screen gets
// the shell's screen back from a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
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

// A process as /proc tells of it: its state letter ('T' stopped, 'S'
// asleep; 0 once it is gone) and how often it has gone to sleep.
struct ProcessView {
  char state = 0;
  long sleeps = -1;
};

ProcessView ViewOf(pid_t pid) {
  ProcessView view;
  const std::string dir = "/proc/" + std::to_string(pid);
  std::ifstream stat(dir + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos || paren + 2 >= text.size()) return view;
  view.state = text[paren + 2];
  std::ifstream status(dir + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) view.sleeps = std::atol(line.c_str() + 24);
  }
  return view;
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

// Sent to the background (Ctrl-Z, then bg), a program that would take the
// terminal again stops on the terminal's own SIGTTOU, as every full-screen
// program does: it costs nothing while it waits there. A signal that ends it
// there (with SIGCONT, as bash's kill sends to a stopped job) ends it with
// 128 + the signal, and not a byte reaches the shell's terminal, with an
// alternate screen or without.
TEST_F(TmuxTest, InTheBackgroundAProgramStopsAndWritesNothingWhateverEndsIt) {
  struct Case {
    const char* name;
    std::string command;
    const char* showing;
    int sig;
  };
  const Case kCases[] = {
      {"calc", kCalc + " /QX", "0.00", SIGTERM},
      {"calc without an alternate screen", "TERM=vt100 " + kCalc + " /QX", "0.00", SIGHUP},
      {"orderform", kOrderform, "press any key when ready", SIGINT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TmuxSession& t = Start();
    t.Type("clear; stty -g > before; sh -c 'echo $$ > pid; exec env " + c.command + "' 2> err",
           true);
    ASSERT_TRUE(t.WaitForText(c.showing, std::chrono::seconds(20))) << t.PaneText();
    const pid_t pid = static_cast<pid_t>(std::atoi(File("pid").c_str()));
    t.Press("C-z");
    ASSERT_TRUE(t.WaitFor(Stopped)) << t.PaneText();
    ASSERT_TRUE(Eventually([pid] { return ViewOf(pid).state == 'T'; }, std::chrono::seconds(5)));
    const long sleeps = ViewOf(pid).sleeps;
    t.Type("clear; bg", true);
    // It ran once continued, and stopped again.
    EXPECT_TRUE(Eventually(
        [pid, sleeps] {
          const ProcessView now = ViewOf(pid);
          return now.state == 'T' && now.sleeps > sleeps;
        },
        std::chrono::seconds(5)))
        << "state " << ViewOf(pid).state;
    // From here on every byte to the pane is logged: the shell is waiting
    // for a line and says nothing.
    t.Tmux("pipe-pane -t e2e " + ShellQuote("cat > " + ShellQuote(folder_ + "/log")));
    ASSERT_TRUE(Eventually([this] { return access((folder_ + "/log").c_str(), F_OK) == 0; },
                           std::chrono::seconds(5)));
    kill(pid, c.sig);
    kill(pid, SIGCONT);
    EXPECT_TRUE(Eventually(
        [pid] {
          const char state = ViewOf(pid).state;
          return state == 0 || state == 'Z';
        },
        std::chrono::seconds(5)))
        << "state " << ViewOf(pid).state;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    t.Tmux("pipe-pane -t e2e");
    EXPECT_EQ(File("log"), "");
    t.Type("wait %1; echo rc=$?", true);
    EXPECT_EQ(ExitCode(std::chrono::seconds(5)), 128 + c.sig);
    EXPECT_TRUE(Sane(t));
    EXPECT_EQ(File("err"), "");
    if (HasFailure()) return;
  }
}

// A terminal whose foreground moved on while the program held it (raw line
// settings, its screen) without stopping it: a signal that ends the program
// then puts the line settings back, and writes nothing. A session of its own
// on a pseudo-terminal, whose leader moves the foreground as a shell would.
TEST(ForegroundTest, AnEndingSignalAfterTheForegroundMovedPutsBackOnlyTheLineSettings) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave_path = ptsname(master);
  const winsize size{25, 80, 0, 0};
  ioctl(master, TIOCSWINSZ, &size);
  int to_test[2];
  int to_leader[2];
  ASSERT_EQ(pipe(to_test), 0);
  ASSERT_EQ(pipe(to_leader), 0);
  // What the leader tells: the program's end (its wait status) and whether
  // the line settings are those it started with.
  struct Outcome {
    int status = 0;
    bool same_modes = false;
    bool took = false;
  };
  // Made before the fork: the children only make system calls.
  std::vector<std::string> environment = {"TERM=xterm-256color", "QUILLA_HOST_SCREEN=blank"};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (text.rfind("TERM=", 0) != 0 && text.rfind("QUILLA_", 0) != 0) environment.push_back(text);
  }
  std::vector<char*> envp;
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);
  char calc_name[] = "calc";
  char calc_switch[] = "/QX";
  char* const argv[] = {calc_name, calc_switch, nullptr};
  const pid_t leader = fork();
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    close(master);
    setsid();
    const int tty = open(slave_path.c_str(), O_RDWR);
    ioctl(tty, TIOCSCTTY, 0);
    termios before{};
    tcgetattr(tty, &before);
    signal(SIGTTOU, SIG_IGN);  // the leader moves the foreground, as a shell does
    const pid_t program = fork();
    if (program == 0) {
      setpgid(0, 0);
      tcsetpgrp(tty, getpgrp());
      signal(SIGTTOU, SIG_DFL);
      for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
      execve(CALC_PATH, argv, envp.data());
      _exit(127);
    }
    setpgid(program, program);
    Outcome outcome;
    // The program has taken the terminal once its line settings are raw.
    for (int i = 0; i < 500 && !outcome.took; ++i) {
      termios now{};
      tcgetattr(tty, &now);
      outcome.took = (now.c_lflag & ICANON) == 0;
      if (!outcome.took) usleep(10'000);
    }
    usleep(300'000);  // its first frame drawn
    tcsetpgrp(tty, getpgrp());
    char go = 0;
    if (write(to_test[1], "m", 1) != 1 || read(to_leader[0], &go, 1) != 1) _exit(1);
    kill(program, SIGTERM);
    waitpid(program, &outcome.status, WUNTRACED);
    if (WIFSTOPPED(outcome.status)) kill(program, SIGKILL);
    termios after{};
    tcgetattr(tty, &after);
    outcome.same_modes = before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
                         before.c_lflag == after.c_lflag &&
                         std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0;
    if (write(to_test[1], &outcome, sizeof outcome) != sizeof outcome) _exit(1);
    _exit(0);
  }
  close(to_test[1]);
  close(to_leader[0]);
  // The terminal's output read as it comes; once the foreground has moved,
  // what is left of the first frame is read, and nothing may follow.
  std::string after_move;
  bool moved = false;
  Outcome outcome;
  size_t outcome_bytes = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (outcome_bytes < sizeof outcome && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{master, POLLIN, 0}, {to_test[0], POLLIN, 0}};
    if (poll(fds, 2, 100) < 0) break;
    if ((fds[0].revents & POLLIN) != 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0 && moved) after_move.append(buffer, static_cast<size_t>(n));
    }
    if ((fds[1].revents & POLLIN) == 0) continue;
    if (!moved) {
      char m = 0;
      ASSERT_EQ(read(to_test[0], &m, 1), 1);
      for (char buffer[4096]; poll(fds, 1, 200) > 0 && read(master, buffer, sizeof buffer) > 0;) {
      }
      moved = true;
      ASSERT_EQ(write(to_leader[1], "g", 1), 1);
      continue;
    }
    const ssize_t n = read(to_test[0], reinterpret_cast<char*>(&outcome) + outcome_bytes,
                           sizeof outcome - outcome_bytes);
    if (n <= 0) break;
    outcome_bytes += static_cast<size_t>(n);
  }
  int leader_status = 0;
  waitpid(leader, &leader_status, 0);
  close(master);
  ASSERT_EQ(outcome_bytes, sizeof outcome);
  EXPECT_TRUE(outcome.took);
  EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGTERM)
      << "wait status " << std::hex << outcome.status;
  EXPECT_TRUE(outcome.same_modes);
  EXPECT_EQ(after_move, "");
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
