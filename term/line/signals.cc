#include "term/line/signals.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace term {
namespace {

// What a handler gives back, in two slots: one is armed in the slot the
// handlers do not use, then `g_current` switches to it, so that a handler
// reads a whole one.
struct Restore {
  int fd = -1;
  termios modes{};     // put back
  termios in_force{};  // the program's own line settings, while they are in force
  std::vector<char> sequence;
};
std::array<Restore, 2> g_restores;
volatile sig_atomic_t g_armed = 0;
volatile sig_atomic_t g_current = 0;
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

// The kernel's real-time signals below the C library's SIGRTMIN (32 and 33
// with glibc) are the library's own, for cancelling threads and for
// changing every thread's ids; its sigaction refuses them, and a program
// started by a threaded one through posix_spawn finds them ignored. This
// program cancels no thread and changes no ids, so the library never needs
// them: the kernel is given the ending handler for them directly, a copy of
// its own record of SIGHUP's (flags and return trampoline as the library's
// sigaction made them). Only where that record begins with the handler (the
// architectures named) is it touched.
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || \
    defined(__riscv)
constexpr bool kLibrarySignalsHandled = true;
#else
constexpr bool kLibrarySignalsHandled = false;
#endif
constexpr int kKernelRtMin = 32;
constexpr size_t kKernelSigsetBytes = 8;  // the kernel's signal set: 64 signals
struct KernelAction {
  alignas(16) unsigned char bytes[64]{};  // rt_sigaction's record
};
KernelAction g_library_ending;   // the ending handler
KernelAction g_library_default;  // the same with the default action
volatile sig_atomic_t g_library_taken = 0;

bool ReadKernelAction(int sig, KernelAction& action) {
  return syscall(SYS_rt_sigaction, sig, nullptr, action.bytes, kKernelSigsetBytes) == 0;
}

bool WriteKernelAction(int sig, const KernelAction& action) {
  return syscall(SYS_rt_sigaction, sig, action.bytes, nullptr, kKernelSigsetBytes) == 0;
}

bool IsLibrarySignal(int sig) {
  return sig >= kKernelRtMin && sig < SIGRTMIN;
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

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void Wake() {
  if (g_wake[1] >= 0) {
    const char byte = 1;
    if (write(g_wake[1], &byte, 1) < 0) {
      // a full pipe already holds a wake-up
    }
  }
}

// Dies of `sig` once the handler returns, so that the parent sees how the
// process ended.
void DieOf(int sig) {
  if (IsLibrarySignal(sig) && g_library_taken) {
    WriteKernelAction(sig, g_library_default);
  } else {
    signal(sig, SIG_DFL);
  }
  syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), sig);
}

// The files armed for removal, each written while its flag is down.
struct Removal {
  volatile sig_atomic_t armed = 0;
  char path[PATH_MAX] = {};
};
Removal g_removals[kRemovalSlots];

void RemoveArmed() {
  for (Removal& removal : g_removals) {
    if (removal.armed) unlink(removal.path);
    removal.armed = 0;
  }
}

void OnEndingSignal(int sig) {
  GiveBackArmed();
  RemoveArmed();
  DieOf(sig);
}

void OnStopSignal(int sig);

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) sigaddset(&set, sig);
  return set;
}

void HandleStops() {
  struct sigaction action {};
  action.sa_mask = StopSet();
  action.sa_handler = OnStopSignal;
  // No SA_RESTART: a read of the terminal that stopped the process in the
  // background (SIGTTIN) must not wait again once continued, in line
  // settings that are the shell's; it fails with EINTR and the program
  // takes the terminal first.
  for (int sig : kStopSignals) sigaction(sig, &action, nullptr);
}

// The terminal given back (in the background only line settings still the
// program's), then the stop the signal asks for; the program takes the
// terminal again when it is continued.
void OnStopSignal(int sig) {
  const int saved_errno = errno;
  GiveBackArmed();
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

void InstallSignalHandlers() {
  if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_wake[0] = g_wake[1] = -1;
  }
  // While one ending handler gives the terminal back, nothing stops the
  // process and no other ending signal starts the same again.
  struct sigaction action {};
  action.sa_mask = StopSet();
  for (int sig : kOtherSignals) sigaddset(&action.sa_mask, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&action.sa_mask, sig);
  action.sa_handler = OnEndingSignal;
  for (int sig : kOtherSignals) sigaction(sig, &action, nullptr);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &action, nullptr);
  TakeLibrarySignals();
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
  // Job control rests on these arriving: none stays blocked from whoever
  // started the program.
  sigset_t job = StopSet();
  sigaddset(&job, SIGCONT);
  sigaddset(&job, SIGWINCH);
  pthread_sigmask(SIG_UNBLOCK, &job, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A file size limit (ulimit -f) is a failed write (the printer is out of
  // paper), not the end of the process with the terminal left raw.
  signal(SIGXFSZ, SIG_IGN);
}

void TakeLibrarySignals() {
  if (!kLibrarySignalsHandled) return;
  if (!g_library_taken) {
    if (!ReadKernelAction(SIGHUP, g_library_ending)) return;
    g_library_default = g_library_ending;
    std::memset(g_library_default.bytes, 0, sizeof(void (*)(int)));  // SIG_DFL
    g_library_taken = 1;
  }
  for (int sig = kKernelRtMin; sig < SIGRTMIN; ++sig) WriteKernelAction(sig, g_library_ending);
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

bool TakeLineSettings(int fd, const termios& modes) {
  // In the background the change raises SIGTTOU for the process group; its
  // handler stops the process, and once continued (EINTR: the stop handler
  // restarts nothing) the change is tried again.
  while (tcsetattr(fd, TCSANOW, &modes) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void ArmRestore(int fd, const termios& modes, const termios& in_force, std::string_view sequence) {
  const sig_atomic_t next = g_current == 0 ? 1 : 0;
  Restore& restore = g_restores[static_cast<size_t>(next)];
  restore.fd = fd;
  restore.modes = modes;
  restore.in_force = in_force;
  restore.sequence.assign(sequence.begin(), sequence.end());
  g_current = next;
  g_armed = 1;
}

void GiveBackArmed() {
  if (!g_armed) return;
  g_armed = 0;
  const Restore& restore = g_restores[static_cast<size_t>(g_current)];
  // In the background a drain or a change of the line settings raises
  // SIGTTOU: blocked, it lets them through instead of stopping the process.
  const sigset_t stops = StopSet();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  const bool foreground = InForeground(restore.fd);
  if (foreground) WriteAll(restore.fd, restore.sequence.data(), restore.sequence.size());
  termios now{};
  if (foreground || (tcgetattr(restore.fd, &now) == 0 && SameModes(now, restore.in_force))) {
    PutBackModes(restore.fd, restore.modes);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void DisarmRestore() {
  g_armed = 0;
}

void ArmRemoval(int slot, std::string_view path) {
  if (slot < 0 || slot >= kRemovalSlots) return;
  Removal& removal = g_removals[slot];
  removal.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path.empty() || path.size() >= sizeof removal.path ||
      path.find('\0') != std::string_view::npos) {
    return;
  }
  std::memcpy(removal.path, path.data(), path.size());
  removal.path[path.size()] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  removal.armed = 1;
}

void DisarmRemoval(int slot) {
  if (slot >= 0 && slot < kRemovalSlots) g_removals[slot].armed = 0;
}

}  // namespace term
