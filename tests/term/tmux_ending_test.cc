// How the programs end on a real terminal, end to end: the quit key in every
// state, every signal, a sound device that blocks, pasted keys, the runs
// refused before anything is drawn, --help, and how little an idle program
// wakes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "term/front_end.h"
#include "tests/term/pty_printer.h"
#include "tests/term/tmux_fixture.h"

namespace term_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The terminal's quit character as a person types it: Ctrl-\.
void PressQuitKey(const TmuxSession& t) {
  t.Tmux("send-keys -t e2e -H 1c");
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Runs a shell command line in `folder` without a terminal (a new session:
// no controlling terminal either) and returns its exit code.
int RunDetached(const std::string& folder, const std::string& command) {
  const int status =
      system(("cd " + ShellQuote(folder) + " && setsid -w sh -c " + ShellQuote(command)).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(TmuxTest, TheQuitKeyEndsEveryStateAtOnce) {
  struct Case {
    const char* name;
    int columns;
    int rows;
    std::string command;
    const char* keys;     // tmux keys before the quit key
    const char* showing;  // what the screen shows then
  };
  const Case kCases[] = {
      {"calc's key loop", 80, 25, kCalc + " /QX", "1 2 +", "12.00"},
      {"calc's reposition mode", 80, 25, kCalc + " /QX", "F5", "to move Calculator."},
      {"calc's decimal places prompt", 80, 25, kCalc + " /QX", "d", "Decimal Places ?"},
      {"calc's memory prompt", 80, 25, kCalc + " /QX", "m", "Mem"},
      {"calc with the mouse", 80, 25, "QUILLA_MOUSE=1 " + kCalc + " /QX", "", "0.00"},
      {"orderform's key wait", 80, 25, kOrderform + " 2> err", "", "press any key"},
      {"a terminal too small", 30, 8, kCalc + " /QX", "", "needs a terminal"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TmuxSession& t = Start(c.columns, c.rows);
    t.Type("clear; stty -g > before; " + c.command + "; echo rc=$?", true);
    ASSERT_TRUE(t.WaitFor([](const Rows& p) {
      const std::string words = Words(p);
      return words.find("═") != std::string::npos ||
             words.find("press any key") != std::string::npos ||
             words.find("needs a terminal") != std::string::npos;
    }));
    if (*c.keys != 0) t.Press(c.keys);
    ASSERT_TRUE(t.WaitFor([&c](const Rows& p) {
      return Words(p).find(c.showing) != std::string::npos;
    })) << t.PaneText();
    const auto pressed = steady_clock::now();
    PressQuitKey(t);
    EXPECT_EQ(ExitCode(std::chrono::seconds(5)), term::kExitQuitKey);
    EXPECT_LT(steady_clock::now() - pressed, milliseconds(1500));
    // The shell's screen is back, with nothing of the program's on it.
    const std::string text = t.PaneText();
    EXPECT_EQ(text.find("═"), std::string::npos) << text;
    EXPECT_EQ(text.find("needs a terminal"), std::string::npos) << text;
    EXPECT_TRUE(Sane(t));
  }
  // The order form opened its printer at the start; the quit key printed
  // nothing to it and said nothing, and no empty file was made for it.
  EXPECT_FALSE(Exists(folder_ + "/LPT1.PRN"));
  EXPECT_EQ(File("err"), "");
}

// While the order form's printer is waited for (it may take no byte for
// QUILLA_PRINTER_TIMEOUT), the terminal is still read: the quit key ends the
// run at once, and a print job half sent to lp is not printed.
TEST_F(TmuxTest, TheQuitKeyActsWhileAStalledPrinterIsWaitedFor) {
  const PtyPrinter held;
  ASSERT_TRUE(held.ok());
  ASSERT_TRUE(held.Hold());
  ASSERT_EQ(mkfifo((folder_ + "/fifo").c_str(), 0600), 0);
  // An lp that never reads its input.
  std::ofstream(folder_ + "/lp") << "#!/bin/sh\necho $$ > lp.pid\nexec sleep 60\n";
  ASSERT_EQ(chmod((folder_ + "/lp").c_str(), 0700), 0);
  struct Case {
    const char* name;
    std::string printer;
  };
  const Case kCases[] = {
      {"a FIFO nobody reads", "./fifo"},
      {"a device held by XOFF", "device:" + held.path()},
      {"an lp that reads nothing", "lp:queue"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TmuxSession& t = Start();
    t.Type("clear; stty -g > before; PATH=.:$PATH QUILLA_PRINTER=" + c.printer +
               " QUILLA_PRINTER_TIMEOUT=30 " + kOrderform + " 2> err; echo rc=$?",
           true);
    ASSERT_TRUE(t.WaitForText("press any key"));
    t.Press("Space");
    // The prompt goes when the printing starts, and the printer is waited for.
    ASSERT_TRUE(t.WaitFor(
        [](const Rows& p) { return Words(p).find("press any key") == std::string::npos; }));
    std::this_thread::sleep_for(milliseconds(300));
    const auto pressed = steady_clock::now();
    PressQuitKey(t);
    EXPECT_EQ(ExitCode(std::chrono::seconds(5)), term::kExitQuitKey);
    EXPECT_LT(steady_clock::now() - pressed, milliseconds(1500));
    EXPECT_EQ(File("err"), "");
    EXPECT_TRUE(Sane(t));
  }
  // lp was stopped: no job of half a form.
  std::ifstream pid_file(folder_ + "/lp.pid");
  int pid = 0;
  ASSERT_TRUE(pid_file >> pid);
  EXPECT_NE(kill(pid, 0), 0) << "lp still runs";
}

TEST_F(TmuxTest, CtrlCAtTheOrderFormsPromptIsAKeyLikeAnyOther) {
  TmuxSession& t = Start();
  Launch(kOrderform + " 2> /dev/null");
  ASSERT_TRUE(t.WaitForText("press any key"));
  t.Press("C-c");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(File("LPT1.PRN").size(), 1780u);  // the whole form
}

TEST_F(TmuxTest, KeysTypedWhileTheTerminalIsTooSmallAreDropped) {
  TmuxSession& t = Start(30, 8);
  Launch(kCalc + " /QX");
  ASSERT_TRUE(t.WaitForText("needs a terminal"));
  t.Type("5");
  std::this_thread::sleep_for(milliseconds(200));
  t.Resize(80, 25);
  ASSERT_TRUE(t.WaitForText("╔════")) << t.PaneText();
  EXPECT_TRUE(t.WaitForText("│           0.00│")) << t.PaneText();
  t.Type("7");
  EXPECT_TRUE(t.WaitForText("│              7│")) << t.PaneText();
  t.Press("Escape");
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(TmuxTest, PastedRefusedKeysDoNotHoldBackTheQuitKey) {
  TmuxSession& t = Start();
  t.Type("clear; stty -g > before; " + kCalc + " /QX; echo rc=$?", true);
  ASSERT_TRUE(t.WaitForText("╔════"));
  // 40 keys the calculator refuses, each with its error beep, then the quit key.
  t.Tmux("set-buffer -b keys " + ShellQuote(std::string(40, 'x') + "\x1c"));
  const auto pasted = steady_clock::now();
  t.Tmux("paste-buffer -b keys -t e2e");
  EXPECT_EQ(ExitCode(std::chrono::seconds(5)), term::kExitQuitKey);
  EXPECT_LT(steady_clock::now() - pasted, milliseconds(1500));
  EXPECT_TRUE(Sane(t));
}

TEST_F(TmuxTest, APastedCalculationArrivesWhole) {
  TmuxSession& t = Start();
  Launch(kCalc + " /QX");
  ASSERT_TRUE(t.WaitForText("╔════"));
  t.Tmux("set-buffer -b keys 123456789012345");
  t.Tmux("paste-buffer -b keys -t e2e");
  EXPECT_TRUE(t.WaitForText("│123456789012345│")) << t.PaneText();
  // 32 keys: any one lost would change the sum.
  t.Tmux("set-buffer -b keys C1+2+3+4+5+6+7+8+9+10+11+12+13=");
  t.Tmux("paste-buffer -b keys -t e2e");
  EXPECT_TRUE(t.WaitForText("│          91.00│ =")) << t.PaneText();
  t.Press("Escape");
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(TmuxTest, ASoundDeviceThatBlocksNeitherHangsNorSilencesTheBeep) {
  TmuxSession& t = Start();
  ASSERT_EQ(mkfifo((folder_ + "/fifo").c_str(), 0600), 0);
  Launch("QUILLA_ALSA_DEVICE=file:FILE=fifo,FORMAT=raw " + kCalc + " /QX 2> err");
  ASSERT_TRUE(t.WaitForText("╔════"));
  const std::string bell = folder_ + "/bell";
  t.Tmux("set-hook -g alert-bell " + ShellQuote("run-shell 'touch " + bell + "'"));
  t.Type("x12");  // a refused key beeps first: the terminal's bell rings
  EXPECT_TRUE(t.WaitForText("│             12│")) << t.PaneText();
  EXPECT_TRUE(t.WaitFor([&bell](const Rows&) { return Exists(bell); }, std::chrono::seconds(3)));
  const auto pressed = steady_clock::now();
  t.Press("Escape");
  EXPECT_EQ(ExitCode(std::chrono::seconds(5)), 0);
  EXPECT_LT(steady_clock::now() - pressed, milliseconds(1500));
  EXPECT_EQ(File("err"),
            "calc: QUILLA_ALSA_DEVICE: \"file:FILE=fifo,FORMAT=raw\" did not open within 250 ms; "
            "the terminal bell rang instead\n");
}

TEST_F(TmuxTest, NoTerminalOrOneThatCannotPlaceTheCursorIsRefused) {
  // No terminal at all: one line, exit code 1, nothing drawn, nothing printed.
  EXPECT_EQ(RunDetached(folder_, kCalc + " /QX < /dev/null > out 2> err"), 1);
  EXPECT_EQ(File("out"), "");
  EXPECT_EQ(File("err"),
            "calc: needs a terminal: standard input and output are not one, and there is no "
            "/dev/tty\n");
  EXPECT_EQ(RunDetached(folder_, kOrderform + " < /dev/null > out 2> err"), 1);
  EXPECT_EQ(File("out"), "");
  EXPECT_FALSE(Exists(folder_ + "/LPT1.PRN"));

  // A terminal that cannot place the cursor, or one whose cursor addressing
  // a setting switches off (for a terminal type the database lacks, that of
  // the ansi entry the display would use instead).
  struct Case {
    const char* settings;
    int code;
    const char* message;
  };
  const Case kCases[] = {
      {"TERM=dumb", 1, "orderform: the terminal (TERM=dumb) cannot place the cursor\n"},
      {"QUILLA_TERMINFO_OFF=cup,hpa,vpa", 2,
       "orderform: QUILLA_TERMINFO_OFF: cup cannot be switched off: the display places the "
       "cursor with it\n"},
      {"TERM=xterm-nosuch QUILLA_TERMINFO_OFF=cup", 2,
       "orderform: QUILLA_TERMINFO_OFF: cup cannot be switched off: the display places the "
       "cursor with it\n"},
  };
  TmuxSession& t = Start();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.settings);
    Launch(std::string(c.settings) + " " + kOrderform + " 2> err");
    ASSERT_EQ(ExitCode(std::chrono::seconds(5)), c.code) << t.PaneText();
    EXPECT_EQ(File("err"), c.message);
    EXPECT_FALSE(Exists(folder_ + "/LPT1.PRN"));
    // Nothing reached the screen but the shell's own lines.
    const Rows pane = t.Pane();
    EXPECT_EQ(pane[1], "rc=" + std::to_string(c.code)) << t.PaneText();
  }
}

TEST_F(TmuxTest, BadSettingsAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* settings;
    const char* message;
  };
  std::ofstream(folder_ + "/short.bin") << "too short";
  const Case kCases[] = {
      {"QUILLA_HOST_SCREEN=bogus",
       "calc: QUILLA_HOST_SCREEN: no screen file bogus: No such file or directory (the setting "
       "is auto, tmux, vcsa, blank or the path of a screen file)\n"},
      {"QUILLA_HOST_SCREEN=short.bin",
       "calc: QUILLA_HOST_SCREEN: short.bin is not a screen file: it has 9 bytes, not 4000 (or "
       "4002 with the cursor)\n"},
      {"QUILLA_MOUSE=maybe",
       "calc: QUILLA_MOUSE: \"maybe\" is not a switch (1, on, yes or true; 0, off, no or "
       "false)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.settings);
    EXPECT_EQ(RunDetached(folder_, std::string(c.settings) + " " + kCalc + " /QX > out 2> err"), 2);
    EXPECT_EQ(File("err"), c.message);
    EXPECT_EQ(File("out"), "");
  }
  // A source named where there is none: the run goes on, and says so at the end.
  TmuxSession& t = Start();
  Launch("QUILLA_HOST_SCREEN=vcsa " + kCalc + " /QX 2> err");
  ASSERT_TRUE(t.WaitForText("╔════"));
  t.Press("Escape");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(File("err"),
            "calc: QUILLA_HOST_SCREEN: vcsa: the terminal is not a Linux console; the screen "
            "started blank\n");
}

TEST_F(TmuxTest, HelpAndVersionStartNoPc) {
  ASSERT_EQ(symlink(CALC_PATH, (folder_ + "/quilla-calc").c_str()), 0);
  EXPECT_EQ(RunDetached(folder_, "./quilla-calc --help > out 2> err"), 0);
  EXPECT_EQ(File("out").rfind("usage: quilla-calc /QX\n", 0), 0u) << File("out");
  EXPECT_NE(File("out").find("exit code 131"), std::string::npos);
  EXPECT_EQ(File("err"), "");
  EXPECT_EQ(RunDetached(folder_, kOrderform + " --help > out"), 0);
  EXPECT_EQ(File("out").rfind("usage: orderform\n", 0), 0u) << File("out");
  EXPECT_FALSE(Exists(folder_ + "/LPT1.PRN"));
  EXPECT_EQ(RunDetached(folder_, kCalc + " --version > out"), 0);
  EXPECT_EQ(File("out"), "calc (Quillamonder accessories) " QUILLA_VERSION "\n");
  // With anything else on the command line it is the DOS command tail.
  EXPECT_EQ(RunDetached(folder_, kCalc + " --help /QX < /dev/null > out 2> err"), 1);
  EXPECT_EQ(File("out"), "");
}

TEST_F(TmuxTest, MessagesNameTheProgramAsItWasStarted) {
  // Installed, the programs are quilla-calc and quilla-orderform.
  ASSERT_EQ(symlink(CALC_PATH, (folder_ + "/quilla-calc").c_str()), 0);
  ASSERT_EQ(symlink(ORDERFORM_PATH, (folder_ + "/quilla-orderform").c_str()), 0);
  EXPECT_EQ(RunDetached(folder_, "./quilla-calc /QX < /dev/null > out 2> err"), 1);
  EXPECT_EQ(File("err"),
            "quilla-calc: needs a terminal: standard input and output are not one, and there is "
            "no /dev/tty\n");
  EXPECT_EQ(RunDetached(folder_, "QUILLA_PRINTER_TIMEOUT=soon ./quilla-orderform > out 2> err"), 2);
  EXPECT_EQ(File("err").rfind("quilla-orderform: QUILLA_PRINTER_TIMEOUT=soon is not a time", 0), 0u)
      << File("err");
  TmuxSession& t = Start();
  Launch("./quilla-calc 2> err");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(File("err"),
            "quilla-calc: the calculator pops up only when started as \"quilla-calc /QX\"\n");
  Launch("./quilla-orderform 2> err");
  ASSERT_TRUE(t.WaitForText("press any key when ready"));
  t.Type(" ");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(File("err").rfind("quilla-orderform: ", 0), 0u) << File("err");
}

TEST_F(TmuxTest, AnUnknownTerminalTypeIsDrawnAsAnsiAndSaysSoOnce) {
  TmuxSession& t = Start();
  Launch("TERM=no-such-terminal " + kCalc + " /QX 2> err");
  ASSERT_TRUE(t.WaitForText("╔════"));
  t.Type("12+30=");
  EXPECT_TRUE(t.WaitForText("42.00")) << t.PaneText();
  t.Press("Escape");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(File("err"),
            "calc: TERM=no-such-terminal has no terminfo entry; the screen was drawn as on an "
            "\"ansi\" terminal, without an alternate screen\n");
}

// Every signal whose default ends a process, sent while a program waits for
// its key: the process dies of it (128 + the signal to the shell), and the
// terminal is as it was, out of the alternate screen.
TEST_F(TmuxTest, EverySignalAtTheKeyWaitLeavesASaneTerminal) {
  // All from 1 to the last real-time signal (the two the C library keeps for
  // itself among them) but those whose default is to stop, continue or be
  // ignored, SIGKILL, which cannot be caught, SIGPIPE and SIGXFSZ, which the
  // programs ignore, and SIGINT, which stops the shell's loop.
  const std::vector<int> not_ending = {SIGKILL, SIGSTOP, SIGTSTP,  SIGTTIN, SIGTTOU, SIGCONT,
                                       SIGCHLD, SIGURG,  SIGWINCH, SIGPIPE, SIGXFSZ, SIGINT};
  std::vector<int> signals;
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    if (std::find(not_ending.begin(), not_ending.end(), sig) == not_ending.end()) {
      signals.push_back(sig);
    }
  }
  // A shell sends each signal in turn once the program has taken the
  // terminal (its modes changed), and notes how it ended.
  std::ofstream(folder_ + "/signals.sh") << R"sh(ulimit -c 0
out=$1; shift
before=$(stty -g)
for s in "$@"; do
  ( while [ ! -s "$out.pid.$s" ]; do sleep 0.01; done
    while [ "$(stty -g < /dev/tty)" = "$before" ]; do sleep 0.01; done
    sleep 0.05; kill -"$s" "$(cat "$out.pid.$s")" ) &
  sh -c 'echo $$ > "$1"; shift; exec "$@"' sh "$out.pid.$s" $PROGRAM 2> /dev/null
  rc=$?
  wait
  [ "$(stty -g)" = "$before" ] && sane=SANE || sane=INSANE
  echo "$s rc=$rc $sane alt=$(tmux display-message -p '#{alternate_on}')" >> "$out"
done
echo DONE
)sh";
  // Four shells at once, calc and orderform taking turns.
  constexpr size_t kShells = 4;
  std::vector<std::unique_ptr<TmuxSession>> shells;
  for (size_t i = 0; i < kShells; ++i) {
    shells.push_back(std::make_unique<TmuxSession>(80, 25, "C.UTF-8", folder_));
    ASSERT_TRUE(shells.back()->ok());
    std::string list;
    for (size_t k = i; k < signals.size(); k += kShells) {
      list += ' ';
      list += std::to_string(signals[k]);
    }
    const std::string program = i % 2 == 0 ? kCalc + " /QX" : kOrderform;
    // The C library's two to orderform too: its tune has started a thread
    // by then, which the library takes one of them for.
    if (i % 2 != 0) list += " 32 33";
    shells.back()->Type(
        "clear; PROGRAM='" + program + "' bash signals.sh results." + std::to_string(i) + list,
        true);
  }
  std::string results;
  for (size_t i = 0; i < kShells; ++i) {
    EXPECT_TRUE(shells[i]->WaitForText("DONE", std::chrono::seconds(60))) << shells[i]->PaneText();
    results += File("results." + std::to_string(i));
  }
  for (const int sig : signals) {
    const std::string expected =
        std::to_string(sig) + " rc=" + std::to_string(128 + sig) + " SANE alt=0\n";
    EXPECT_NE(results.find(expected), std::string::npos) << expected << results;
  }
}

}  // namespace
}  // namespace term_test
