#include "term/signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>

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

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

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
  g_resized = 1;
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEndingSignal;
  for (int sig : kEndingSignals) sigaction(sig, &action, nullptr);
  action.sa_flags = SA_RESETHAND;
  for (int sig : kFatalSignals) sigaction(sig, &action, nullptr);
  // No SA_RESTART: a resize wakes a blocked wait for input, which redraws.
  struct sigaction winch {};
  sigemptyset(&winch.sa_mask);
  winch.sa_handler = OnWinch;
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
