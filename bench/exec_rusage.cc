// exec_rusage FILE PROGRAM [ARGUMENT...]: runs the program as a child of
// this small process and writes to FILE what it cost: its peak resident
// memory (kB), its user and system CPU time and its wall time (µs), and
// when it started (CLOCK_MONOTONIC, µs, for a caller timing events). A
// process started by a large one (a Python script) would count that one's
// pages as its own peak; started from here it counts only its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

long long MicrosecondsOf(const timeval& t) {
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec;
}

long long NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: exec_rusage FILE PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const long long start = NowUs();
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 2;
  const long long wall = NowUs() - start;
  if (FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "%ld %lld %lld %lld %lld\n", usage.ru_maxrss, MicrosecondsOf(usage.ru_utime),
                 MicrosecondsOf(usage.ru_stime), wall, start);
    std::fclose(out);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
