#include "term/line/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace term {
namespace {

// State the handlers read. A sequence is armed in the buffer the handlers do
// not use, then `current` switches to it: a handler reads `current` once.
struct RestoreState {
  volatile sig_atomic_t armed = 0;
  volatile sig_atomic_t current = 0;
  int fd = -1;
  termios modes{};
  std::array<std::vector<char>, 2> sequences;
};
RestoreState g_restore;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;
int g_wake[2] = {-1, -1};

// How long what was written is given to reach a pseudo-terminal's other end.
constexpr long kSettleNs = 50'000'000;

constexpr std::array<int, 3> kStopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};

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

void WriteAll(int fd, const char* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// The armed sequence written and the modes put back once it has left.
void RestoreFromHandler() {
  if (!g_restore.armed) return;
  const std::vector<char>& sequence = g_restore.sequences[static_cast<size_t>(g_restore.current)];
  WriteAll(g_restore.fd, sequence.data(), sequence.size());
  PutBackModes(g_restore.fd, g_restore.modes);
}

void Wake() {
  if (g_wake[1] >= 0) {
    const char byte = 1;
    if (write(g_wake[1], &byte, 1) < 0) {
      // a full pipe already holds a wake-up
    }
  }
}

void OnEndingSignal(int sig) {
  RestoreFromHandler();
  g_restore.armed = 0;
  // Die of the same signal so that the parent sees how the process ended.
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnStopSignal(int sig);

void HandleStops() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStopSignal;
  // No SA_RESTART: a read of the terminal that stopped the process in the
  // background (SIGTTIN) must not wait again once continued, in line
  // settings that are the shell's; it fails with EINTR and the program
  // takes the terminal first.
  for (int sig : kStopSignals) sigaction(sig, &action, nullptr);
}

// The terminal given back (a process in the background must not touch it:
// the shell has it), then the stop the signal asks for; the program takes
// the terminal again when it is continued.
void OnStopSignal(int sig) {
  const int saved_errno = errno;
  if (g_restore.armed && InForeground(g_restore.fd)) RestoreFromHandler();
  signal(sig, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
  // Continued (the SIGCONT handler has told the program).
  HandleStops();
  errno = saved_errno;
}

void OnContinue(int /*sig*/) {
  const int saved_errno = errno;
  g_resumed = 1;
  Wake();
  errno = saved_errno;
}

void OnWinch(int /*sig*/) {
  const int saved_errno = errno;
  g_resized = 1;
  Wake();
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
  HandleStops();
  struct sigaction resume {};
  sigemptyset(&resume.sa_mask);
  resume.sa_handler = OnContinue;
  resume.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &resume, nullptr);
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

void PutBackModes(int fd, const termios& modes) {
  termios guarded = modes;
  guarded.c_lflag |= NOFLSH;
  tcdrain(fd);
  tcsetattr(fd, TCSADRAIN, &guarded);
  if ((modes.c_lflag & NOFLSH) != 0) return;
  // What was written last may still be on its way to the other end of a
  // pseudo-terminal, where nothing tells when it has arrived, and a signal
  // character that arrives meanwhile would flush it: while input arrives
  // (a paste), the flushing comes back only after a moment.
  pollfd input{fd, POLLIN, 0};
  if (poll(&input, 1, 0) > 0) {
    const timespec moment{0, kSettleNs};
    nanosleep(&moment, nullptr);
  }
  tcsetattr(fd, TCSADRAIN, &modes);
}

bool TakeResume() {
  if (!g_resumed) return false;
  g_resumed = 0;
  return true;
}

void Suspend() {
  kill(0, SIGTSTP);
}

void EndJobControl() {
  for (int sig : kStopSignals) signal(sig, SIG_IGN);
}

bool InForeground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

void ArmRestore(int fd, const termios& modes, std::string_view sequence) {
  const sig_atomic_t next = g_restore.current == 0 ? 1 : 0;
  std::vector<char>& buffer = g_restore.sequences[static_cast<size_t>(next)];
  if (g_restore.armed &&
      (g_restore.fd != fd || std::memcmp(&g_restore.modes, &modes, sizeof modes) != 0)) {
    g_restore.armed = 0;  // another terminal: nothing half of each
  }
  buffer.assign(sequence.begin(), sequence.end());
  g_restore.fd = fd;
  g_restore.modes = modes;
  g_restore.current = next;
  g_restore.armed = 1;
}

void DisarmRestore() {
  g_restore.armed = 0;
}

}  // namespace term
