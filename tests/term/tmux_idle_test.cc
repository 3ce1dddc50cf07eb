// How little a program waiting for its key costs: the process sleeps in
// poll() until a key or its next timer tick, so it wakes at most 20 times a
// second and uses under 0.2 % of a CPU, read from /proc over a window of
// QUILLA_IDLE_SECONDS (2 by default; docs/architecture.md quotes a longer
// run).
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
  uint64_t switches = 0;  // context switches of all the process's threads
  uint64_t cpu_ns = 0;    // CPU time of all of them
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
      if (in >> key >> value &&
          (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:")) {
        u.switches += value;
      }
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
  };
  // The null sound device keeps the speaker's thread in the count.
  const std::string sound = "QUILLA_ALSA_DEVICE=null ";
  const std::vector<Run> runs = {
      {"calc", sound + kCalc + " /QX"},
      {"calc with the mouse", sound + "QUILLA_MOUSE=1 " + kCalc + " /QX"},
      {"orderform", sound + kOrderform},
      {"orderform with the mouse", sound + "QUILLA_MOUSE=1 " + kOrderform},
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
             words.find("press any key") != std::string::npos;
    })) << panes[i]->PaneText();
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
    const double wakeups = static_cast<double>(last.switches - first[i].switches) / elapsed;
    const double cpu = static_cast<double>(last.cpu_ns - first[i].cpu_ns) / (elapsed * 1e7);
    std::cout << "idle " << runs[i].name << ": " << wakeups << " wake-ups a second, " << cpu
              << " % CPU over " << elapsed << " s\n";
    EXPECT_LE(wakeups, 20.0) << runs[i].name;
    EXPECT_LT(cpu, 0.2) << runs[i].name;
  }
  for (auto& pane : panes) pane->Tmux("send-keys -t e2e -H 1c");
}

}  // namespace
}  // namespace term_test
