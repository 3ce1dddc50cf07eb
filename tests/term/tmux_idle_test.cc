// How little a program waiting for its key costs: the process sleeps in
// poll() until a key comes, or, when the program looks at the time, its next
// timer tick; so it wakes at most 20 times a second and uses under 0.2 % of a
// CPU, read from /proc over a window of
// QUILLA_IDLE_SECONDS (2 by default; docs/architecture.md quotes a longer
// run). The CPU figure is checked in the plain build only: the sanitizers'
// instrumentation costs more than the waiting does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/term/tmux_fixture.h"

namespace term_test {
namespace {

struct Usage {
  uint64_t wakeups = 0;      // voluntary context switches: each is a sleep and a wake-up
  uint64_t preemptions = 0;  // involuntary ones
  uint64_t cpu_ns = 0;       // CPU time, all the process's threads together
};

Usage UsageOf(int pid) {
  Usage u;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      std::istringstream in(line);
      std::string key;
      uint64_t value = 0;
      if (!(in >> key >> value)) continue;
      if (key == "voluntary_ctxt_switches:") u.wakeups += value;
      if (key == "nonvoluntary_ctxt_switches:") u.preemptions += value;
    }
    std::ifstream schedstat(task.path() / "schedstat");
    uint64_t ns = 0;
    if (schedstat >> ns) u.cpu_ns += ns;
  }
  return u;
}

TEST_F(TmuxTest, WaitingProgramsSleep) {
  double seconds = 2.0;
  if (const char* s = std::getenv("QUILLA_IDLE_SECONDS")) seconds = std::max(0.5, std::atof(s));
  struct Run {
    const char* name;
    std::string command;
    const char* keys;       // pressed once it shows
    const char* then = "";  // typed to the shell once the program has stopped
  };
  // The null sound device keeps the speaker's thread in the count.
  const std::string sound = "QUILLA_ALSA_DEVICE=null ";
  const std::vector<Run> runs = {
      {"calc", sound + kCalc + " /QX", ""},
      {"calc with the mouse", sound + "QUILLA_MOUSE=1 " + kCalc + " /QX", ""},
      {"orderform", sound + kOrderform, ""},
      {"orderform with the mouse", sound + "QUILLA_MOUSE=1 " + kOrderform, ""},
      // A program that polls for a key and watches the tick count meanwhile:
      // woken at each tick, so that it sees the count move.
      {"a poll that looks at the time", sound + kProbe, "t"},
      // Sent to the background it stops again, on the terminal's SIGTTOU.
      {"calc in the background", sound + kCalc + " /QX", "C-z", "bg"},
  };
  std::vector<std::unique_ptr<TmuxSession>> panes;
  for (size_t i = 0; i < runs.size(); ++i) {
    panes.push_back(std::make_unique<TmuxSession>(80, 25, "C.UTF-8", folder_));
    ASSERT_TRUE(panes.back()->ok());
    panes.back()->Type("clear; sh -c 'echo $$ > idle." + std::to_string(i) + "; exec env " +
                           runs[i].command + "' 2> /dev/null",
                       true);
  }
  std::vector<int> pids;
  for (size_t i = 0; i < runs.size(); ++i) {
    ASSERT_TRUE(panes[i]->WaitFor([](const Rows& p) {
      const std::string words = Words(p);
      return words.find("═") != std::string::npos ||
             words.find("press any key") != std::string::npos ||
             words.find("PROBE READY") != std::string::npos;
    })) << panes[i]->PaneText();
    if (*runs[i].keys != 0) panes[i]->Press(runs[i].keys);
    if (*runs[i].then != 0) {
      ASSERT_TRUE(panes[i]->WaitForText("Stopped")) << panes[i]->PaneText();
      panes[i]->Type(runs[i].then, true);
    }
    pids.push_back(std::atoi(File("idle." + std::to_string(i)).c_str()));
  }
  // Past the start: the tune and the speaker's second of silence before
  // its stream closes.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::vector<Usage> first;
  for (const int pid : pids) first.push_back(UsageOf(pid));
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (size_t i = 0; i < runs.size(); ++i) {
    const Usage last = UsageOf(pids[i]);
    const double wakeups = static_cast<double>(last.wakeups - first[i].wakeups) / elapsed;
    const double preemptions =
        static_cast<double>(last.preemptions - first[i].preemptions) / elapsed;
    const double cpu = static_cast<double>(last.cpu_ns - first[i].cpu_ns) / (elapsed * 1e7);
    std::cout << "idle " << runs[i].name << ": " << wakeups << " wake-ups a second (and "
              << preemptions << " preemptions), " << cpu << " % CPU over " << elapsed << " s\n";
    if (std::string(runs[i].keys) == "t") continue;  // the tick's own cost, for the figures only
    EXPECT_LE(wakeups + preemptions, 20.0) << runs[i].name;
#ifndef QUILLA_SANITIZED
    EXPECT_LT(cpu, 0.2) << runs[i].name;
#endif
  }
  // The watched clock moved on while nothing was typed.
  const TmuxSession& ticking = *panes[runs.size() - 2];
  const std::string seen = ticking.Pane()[15];
  EXPECT_EQ(seen.rfind("TICKS ", 0), 0u) << seen;
  EXPECT_TRUE(ticking.WaitFor([&seen](const Rows& p) { return p[15] != seen; }));
  for (auto& pane : panes) pane->Tmux("send-keys -t e2e -H 1c");
}

}  // namespace
}  // namespace term_test
