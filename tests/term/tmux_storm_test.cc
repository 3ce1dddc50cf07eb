// The restore reaches the terminal while a paste of suspend characters is
// still arriving, end to end in tmux: fifty runs of the order form, each
// with a log of every byte the pane was sent. (Its own program: the test
// takes half a minute, and runs in one build only.)
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "tests/term/tmux_fixture.h"

namespace term_test {
namespace {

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
