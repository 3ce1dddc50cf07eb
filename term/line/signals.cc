#include "term/line/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace term {
namespace {

// State the handlers read; written only while the handlers are disarmed.
struct RestoreState {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  termios modes{};
  std::array<char, 256> sequence{};
  size_t length = 0;
};
RestoreState g_restore;
volatile sig_atomic_t g_resized = 0;
int g_wake[2] = {-1, -1};

// Faults: the handler runs once, then the fault's own default action follows.
constexpr std::array<int, 7> kFaultSignals = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                              SIGABRT, SIGTRAP, SIGSYS};
// Everything else whose default action ends a process (SIGPIPE and SIGXFSZ
// are ignored).
constexpr std::array<int, 13> kOtherSignals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                                               SIGUSR2, SIGALRM, SIGSTKFLT, SIGXCPU, SIGVTALRM,
                                               SIGPROF, SIGIO,   SIGPWR};

const std::vector<int>& AllEndingSignals() {
  static const std::vector<int> all = [] {
    std::vector<int> v(kFaultSignals.begin(), kFaultSignals.end());
    v.insert(v.end(), kOtherSignals.begin(), kOtherSignals.end());
    // SIGRTMIN is past the signals the C library keeps for itself.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) v.push_back(sig);
    return v;
  }();
  return all;
}

void RestoreFromHandler() {
  if (!g_restore.armed) return;
  g_restore.armed = 0;
  size_t done = 0;
  while (done < g_restore.length) {
    const ssize_t n =
        write(g_restore.fd, g_restore.sequence.data() + done, g_restore.length - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.modes);
}

void OnEndingSignal(int sig) {
  RestoreFromHandler();
  // Die of the same signal so that the parent sees how the process ended.
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnWinch(int /*sig*/) {
  const int saved_errno = errno;
  g_resized = 1;
  if (g_wake[1] >= 0) {
    const char byte = 1;
    if (write(g_wake[1], &byte, 1) < 0) {
      // a full pipe already holds a wake-up
    }
  }
  errno = saved_errno;
}

}  // namespace

std::span<const int> EndingSignals() {
  return AllEndingSignals();
}

void InstallSignalHandlers() {
  if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_wake[0] = g_wake[1] = -1;
  }
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEndingSignal;
  for (int sig : kOtherSignals) sigaction(sig, &action, nullptr);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &action, nullptr);
  action.sa_flags = SA_RESETHAND;
  for (int sig : kFaultSignals) sigaction(sig, &action, nullptr);
  // SA_RESTART: the wake-up pipe, not an interrupted call, tells of a resize.
  struct sigaction winch {};
  sigemptyset(&winch.sa_mask);
  winch.sa_handler = OnWinch;
  winch.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &winch, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A file size limit (ulimit -f) is a failed write (the printer is out of
  // paper), not the end of the process with the terminal left raw.
  signal(SIGXFSZ, SIG_IGN);
}

bool TakeResize() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

int WakeFd() {
  return g_wake[0];
}

void DrainWake() {
  if (g_wake[0] < 0) return;
  char buffer[64];
  while (read(g_wake[0], buffer, sizeof buffer) > 0) {
  }
}

void ArmRestore(int fd, const termios& modes, std::string_view sequence) {
  g_restore.armed = 0;
  g_restore.fd = fd;
  g_restore.modes = modes;
  g_restore.length = std::min(sequence.size(), g_restore.sequence.size());
  std::memcpy(g_restore.sequence.data(), sequence.data(), g_restore.length);
  g_restore.armed = 1;
}

void DisarmRestore() {
  g_restore.armed = 0;
}

}  // namespace term
