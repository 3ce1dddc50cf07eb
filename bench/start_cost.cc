// start_cost [--fork] PAIRS COMMAND_A... ::: COMMAND_B...: runs A and then
// B, PAIRS times, each as a child of this small process with its output
// thrown away, and prints the median wall time of each (ms) and B's over
// A's:
//
//   a_ms 0.612 b_ms 0.801 ratio 1.31
//
// Pairs, not two series, so that what the machine does meanwhile falls on
// both alike. A child is started with posix_spawn, or with --fork as the
// plainest launcher does: fork, then exec.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

pid_t Spawn(char** argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? child : -1;
}

pid_t ForkExec(char** argv) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execv(argv[0], argv);
    _exit(127);
  }
  return child;
}

// The wall time of one run, or a negative number when it did not end with 0.
double RunOnce(char** argv, bool fork_exec) {
  const double start = NowMs();
  const pid_t child = fork_exec ? ForkExec(argv) : Spawn(argv);
  if (child < 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  const double elapsed = NowMs() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool fork_exec = argc > 1 && std::strcmp(argv[1], "--fork") == 0;
  if (fork_exec) {
    --argc;
    ++argv;
  }
  int split = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], ":::") == 0) split = i;
  }
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 0;
  if (pairs < 1 || split <= 2 || split + 1 >= argc) {
    std::fprintf(stderr, "usage: start_cost [--fork] PAIRS COMMAND_A... ::: COMMAND_B...\n");
    return 2;
  }
  std::vector<char*> a(argv + 2, argv + split);
  a.push_back(nullptr);
  std::vector<char*> b(argv + split + 1, argv + argc);
  b.push_back(nullptr);
  std::vector<double> a_ms, b_ms;
  for (int i = 0; i < pairs; ++i) {
    const double ta = RunOnce(a.data(), fork_exec);
    const double tb = RunOnce(b.data(), fork_exec);
    if (ta < 0 || tb < 0) {
      std::fprintf(stderr, "start_cost: %s failed\n", ta < 0 ? a[0] : b[0]);
      return 1;
    }
    a_ms.push_back(ta);
    b_ms.push_back(tb);
  }
  const double ma = Median(a_ms);
  const double mb = Median(b_ms);
  std::printf("a_ms %.3f b_ms %.3f ratio %.2f\n", ma, mb, mb / ma);
  return 0;
}
