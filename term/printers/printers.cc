/*
 * Carries LPT1's bytes to a host file, a device or the lp program, and turns host errors into DOS
 * ones. MakePrinter picks the class; after that come Open, the writes, and Finish or Abandon.
 * Descriptors are non-blocking and the waiting loops pause in small steps against a deadline, so a
 * stuck destination ends as a printer fault instead of a hang. The base class keeps the first
 * failure for the report. A queue counts bytes as accepted only when lp has read them, not when
 * the pipe has taken them.
 */
#include "term/printers/printers.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include "messages/printable.h"
#include "paper/text_sheets.h"
#include "pc/dos.h"
#include "term/printers/pdf_printer.h"

extern char** environ;

namespace term {
namespace {

using pc::machine::PrinterFault;
using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// An open that may work a moment later: a FIFO without a reader, a busy device.
bool Transient(int error) {
  return error == ENXIO || error == EAGAIN || error == EBUSY || error == EINTR;
}

int PollMilliseconds(SteadyClock::duration left) {
  // Rounded up, because 0.3 ms cut down to 0 would make a waiting loop spin; the clamp keeps long
  // time-outs within poll's int.
  const auto ms = std::chrono::ceil<milliseconds>(left).count();
  return static_cast<int>(std::clamp<int64_t>(ms, 0, INT_MAX));
}

// At most this much of lp's output is shown.
constexpr size_t kMaxOutputBytes = 4096;
constexpr size_t kMaxOutputLines = 20;

}  // namespace

PrinterFault FaultForErrno(int error) {
  switch (error) {
    case 0:
      return PrinterFault::kNone;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return PrinterFault::kOutOfPaper;
    case ENODEV:
    case ENOENT:
    case ENXIO:
    case EBUSY:
    case EAGAIN:
    case ETIMEDOUT:
      return PrinterFault::kNotReady;
    case EPIPE:
    case EIO:
      return PrinterFault::kWriteFault;
    default:
      return PrinterFault::kGeneralFailure;
  }
}

std::string ErrnoText(int error) {
  std::string text = std::strerror(error);
  if (error == EFBIG) text += " (the file size limit, ulimit -f)";
  return text;
}

// Tells by 0 or an errno whether a file could be made at the path, without making it. "LPT1.PRN"
// checks ".", "/LPT1.PRN" checks "/", and "/x/LPT1.PRN" checks "/x".
int CreationError(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  // Adding an entry to a folder takes both write and search permission.
  if (access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

// Works on the text alone: in /x, "a/../b" becomes "/x/a/../b". If the current folder cannot be
// read, the path comes back as it was.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

uint16_t DosErrorForErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return pc::dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return pc::dos::kTooManyOpenFiles;
    default:
      return pc::dos::kAccessDenied;
  }
}

// --- What every host printer shares ---------------------------------------------

PrinterFault HostPrinter::FailWrite(PrinterFault fault, std::string reason) {
  // The first cause is kept even if the program retries and fails in another way; the fault
  // returned is still that of the present attempt.
  if (!failure_) {
    failure_ = PrinterFailure{std::move(reason), PrinterFailure::Seen::kCriticalError, 0, fault};
  }
  return fault;
}

uint16_t HostPrinter::FailOpen(uint16_t dos_error, std::string reason) {
  if (!failure_) {
    failure_ = PrinterFailure{std::move(reason), PrinterFailure::Seen::kOpenError, dos_error,
                              PrinterFault::kNone};
  }
  return dos_error;
}

void HostPrinter::FailAfterwards(std::string reason) {
  // Only the reason is given, since there is no error code that the program was shown.
  if (!failure_) failure_ = PrinterFailure{std::move(reason)};
}

void HostPrinter::BeforeWait() {
  // The waiting loops call this at most once each, so an operation that succeeds at once does not
  // trigger it.
  if (before_wait_) before_wait_();
}

// Waits for `events` on `fd`, or just lets time pass when `fd` is -1. True means that poll has
// something to report, which may also be an error on the descriptor; the caller's next write finds
// out which.
bool HostPrinter::Pause(int fd, short events, SteadyClock::duration timeout) {
  // Rounded up to whole milliseconds, the 50 microsecond pause of WaitUntilRead would last twenty
  // times too long.
  if (fd < 0 && timeout < milliseconds(1)) {
    std::this_thread::sleep_for(timeout);  // too short to look at anything else
    return false;
  }
  const milliseconds ms(PollMilliseconds(timeout));
  if (waiter_) return waiter_(fd, events, ms);
  if (fd < 0) {
    std::this_thread::sleep_for(ms);
    return false;
  }
  pollfd wait_for{fd, events, 0};
  return poll(&wait_for, 1, static_cast<int>(ms.count())) > 0;
}

std::string HostPrinter::TimeoutText() const {
  const auto ms = timeout_.count();
  char text[32];
  // 30000 ms reads "30 s", 1500 ms "1.5 s" and 12345 ms "12.3 s".
  if (ms % 1000 == 0) {
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(ms / 1000));
  } else {
    std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(ms) / 1000.0);
  }
  return text;
}

// Returns 0 or an errno, and `accepted` holds the bytes taken in either case. The deadline moves
// with each success: under a 30 s time-out, a printer that takes one byte every 20 s never times
// out.
int HostPrinter::WriteWithin(int fd, std::span<const uint8_t> bytes, size_t& accepted) {
  accepted = 0;
  SteadyClock::time_point deadline = SteadyClock::now() + timeout_;
  bool waited = false;
  bool said_ready = false;
  while (accepted < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + accepted, bytes.size() - accepted);
    // Saved at once, before another call can change errno.
    const int error = errno;
    if (n > 0) {
      accepted += static_cast<size_t>(n);
      deadline = SteadyClock::now() + timeout_;  // the bound is on taking nothing
      said_ready = false;
      continue;
    }
    if (n < 0 && error == EINTR) continue;
    // A write that takes nothing and gives no error would loop for ever, so it is treated as EIO.
    if (n == 0 || (error != EAGAIN && error != EWOULDBLOCK)) return n < 0 ? error : EIO;
    const SteadyClock::duration left = deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) return ETIMEDOUT;
    if (!waited) BeforeWait();
    waited = true;
    // A driver that cannot be polled says it is ready when it is not: pause
    // instead of spinning.
    if (said_ready) Pause(-1, 0, milliseconds(10));
    said_ready = Pause(fd, POLLOUT, left);
  }
  return 0;
}

// --- Paths: files and devices ---------------------------------------------------

PathPrinter::PathPrinter(std::string path, int open_flags, const char* usual_kind,
                         std::chrono::milliseconds timeout)
    : HostPrinter(timeout),
      path_(std::move(path)),
      open_flags_(open_flags),
      usual_kind_(usual_kind) {}

PathPrinter::~PathPrinter() {
  PathPrinter::Finish();
}

int PathPrinter::TryOpen() {
  // Open and each Write come through here, so a destination that was missing at Open gets another
  // try with every write, while one that is open stays as it is.
  if (fd_ >= 0) return 0;
  fd_ = open(path_.c_str(), open_flags_, 0666);
  if (fd_ < 0) return errno;
  // Runs once for each new descriptor, which is where a device sets up its driver again after a
  // reopen.
  Opened();
  return 0;
}

// Tries at least once, even with a time-out of zero, and repeats only for transient errors;
// ENOENT, say, returns at once. On a time-out the last transient error is returned, and Write
// words its reason by that.
int PathPrinter::OpenWithin() {
  const SteadyClock::time_point deadline = SteadyClock::now() + timeout_;
  int error = TryOpen();
  bool waited = false;
  while (Transient(error)) {
    const SteadyClock::duration left = deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) break;
    if (!waited) BeforeWait();
    waited = true;
    Pause(-1, 0, std::min<SteadyClock::duration>(left, milliseconds(20)));
    error = TryOpen();
  }
  return error;
}

// One job at a time, as a PC's printer port has one owner: the form holds
// an exclusive lock from its first byte to its end, and another program's
// form waits for it at most the time-out. A file system without locks
// prints unlocked rather than not at all.
int PathPrinter::LockWithin() {
  if (locked_) return 0;
  const SteadyClock::time_point deadline = SteadyClock::now() + timeout_;
  bool waited = false;
  for (;;) {
    // Without LOCK_NB, flock would block past the deadline and Pause would never run.
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) break;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) break;
    const SteadyClock::duration left = deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) return EWOULDBLOCK;
    if (!waited) BeforeWait();
    waited = true;
    Pause(-1, 0, std::min<SteadyClock::duration>(left, milliseconds(20)));
  }
  // Also set when locking is not supported, so that later writes do not try again.
  locked_ = true;
  return 0;
}

// Opens, locks and then sends, each step with its own time-out. `accepted` starts at 0, so a
// failure to open or lock reports no byte as taken.
PrinterFault PathPrinter::Write(std::span<const uint8_t> bytes, size_t& accepted) {
  accepted = 0;
  if (const int error = OpenWithin(); error != 0) {
    struct stat st {};
    std::string reason;
    // A non-blocking open of a FIFO for writing gives ENXIO while nobody reads it. Other files can
    // give ENXIO for other reasons, hence the look at the file's type.
    if (error == ENXIO && stat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
      reason = "no program opened it for reading within " + TimeoutText();
    } else if (Transient(error)) {
      reason = "it could not be opened within " + TimeoutText() + ": " + ErrnoText(error);
    } else {
      reason = "it could not be opened: " + ErrnoText(error);
    }
    return FailWrite(FaultForErrno(error), std::move(reason));
  }
  // LockWithin fails only by running out of time, so one fixed reason covers it.
  if (LockWithin() != 0) {
    return FailWrite(PrinterFault::kNotReady,
                     "another program was printing to it for all of " + TimeoutText());
  }
  const int error = WriteWithin(fd_, bytes, accepted);
  // Counted before the error is looked at, because the bytes ahead of a failure have gone out and
  // the total must include them.
  bytes_written_ += accepted;
  if (error == 0) return PrinterFault::kNone;
  const std::string reason =
      error == ETIMEDOUT ? "it took no byte for " + TimeoutText() : ErrnoText(error);
  return FailWrite(FaultAfter(error), reason);
}

void PathPrinter::Finish() {
  if (fd_ >= 0) close(fd_);  // the lock goes with it
  // With both members reset, the destructor can call Finish again, and a Write after Finish would
  // open and lock anew.
  fd_ = -1;
  locked_ = false;
}

// Looks at the path at the time of the call and follows links, so a link to a FIFO is called a
// FIFO. A path that is not there keeps the usual kind.
std::string PathPrinter::Where() const {
  std::string kind = usual_kind_;
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0) {
    if (S_ISFIFO(st.st_mode)) kind = "FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) kind = "device";
    if (S_ISDIR(st.st_mode)) kind = "folder";
  }
  return "the " + kind + " " + messages::Printable(AbsolutePath(path_));
}

// O_APPEND without O_TRUNC keeps what the file holds and adds to its end. O_NONBLOCK lets the open
// of a FIFO without a reader fail instead of hanging, and O_NOFOLLOW makes a link at the end of
// the path fail with ELOOP, which Open explains.
FilePrinter::FilePrinter(std::string path, bool follow_links, std::chrono::milliseconds timeout)
    : PathPrinter(std::move(path),
                  O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                      (follow_links ? 0 : O_NOFOLLOW),
                  "file", timeout),
      follow_links_(follow_links) {}

uint16_t FilePrinter::Open() {
  // A file that is there is opened now; one that is not is only looked
  // into (may it be made?), and made by the first byte.
  open_flags_ &= ~O_CREAT;
  int error = TryOpen();
  // Put back before any return, because the first Write needs it to create the file.
  open_flags_ |= O_CREAT;
  // A FIFO without a reader is a printer not ready yet: LPT1 opens and the
  // first write waits for a reader.
  if (error == 0 || Transient(error)) return 0;
  // The file or its folder may be missing, and CreationError tells which. If only the file is,
  // LPT1 opens, and a run that prints nothing leaves no empty file behind.
  if (error == ENOENT) {
    error = CreationError(path_);
    if (error == 0) return 0;
  }
  // When links are followed, ELOOP means a chain of links that does not end, and it takes the
  // general path below.
  if (error == ELOOP && !follow_links_) {
    return FailOpen(pc::dos::kAccessDenied,
                    "it is a symbolic link, and the default printer file is never opened "
                    "through one (remove the link, or name the file in QUILLA_PRINTER)");
  }
  return FailOpen(DosErrorForErrno(error), ErrnoText(error));
}

// There is no O_CREAT here: a device that is not plugged in must not turn into an ordinary file of
// that name.
DevicePrinter::DevicePrinter(std::string path, std::chrono::milliseconds timeout)
    : PathPrinter(std::move(path), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                  "device", timeout) {}

uint16_t DevicePrinter::Open() {
  // The result is dropped because Write opens again and reports any error itself.
  TryOpen();
  return 0;  // LPT1 exists; whether a printer answers behind it shows on writing
}

void DevicePrinter::Opened() {
  // The Linux printer driver: fail on a printer error instead of waiting.
  int abort_on_error = 1;
  // The result is ignored, since a device with another driver does not know this request.
  ioctl(fd_, LPABORT, abort_on_error);
}

PrinterFault DevicePrinter::FaultAfter(int error) const {
  // The printer driver's status tells paper out and off line apart from
  // other errors, which all come back as EIO.
  int status = 0;
  // For example, a write that fails with EIO while the driver reports no paper becomes out of
  // paper, not a write fault. Devices that do not answer this request fall through to the errno.
  if (fd_ >= 0 && ioctl(fd_, LPGETSTATUS, &status) == 0) {
    if (status & LP_POUTPA) return PrinterFault::kOutOfPaper;
    if (!(status & LP_PSELECD)) return PrinterFault::kNotReady;
  }
  return FaultForErrno(error);
}

// --- CUPS queue --------------------------------------------------------------

QueuePrinter::QueuePrinter(std::string queue, QueueJob job, std::string lp_program,
                           std::chrono::milliseconds timeout)
    : HostPrinter(timeout),
      queue_(std::move(queue)),
      job_(job),
      lp_program_(std::move(lp_program)) {}

QueuePrinter::~QueuePrinter() {
  QueuePrinter::Finish();
}

std::vector<std::string> QueuePrinter::LpArguments(const std::string& queue, QueueJob job) {
  std::vector<std::string> arguments = {"-d", queue};
  if (job == QueueJob::kRaw) {
    arguments.insert(arguments.end(), {"-o", "raw"});
    return arguments;
  }
  // CUPS's text filter takes the page's layout from these; the margins are
  // in points and hold for every paper, so that the queue's own paper is used.
  for (const std::string& option :
       {std::string("document-format=text/plain"),
        "cpi=" + std::to_string(paper::kCharactersPerInch),
        "lpi=" + std::to_string(paper::kLinesPerInch),
        "page-left=" + std::to_string(paper::kLeftMarginPt), std::string("page-right=0"),
        "page-top=" + std::to_string(paper::kTopMarginPt), std::string("page-bottom=0")}) {
    arguments.insert(arguments.end(), {"-o", option});
  }
  return arguments;
}

// For messages only: the layout options of a text job are left out.
std::string QueuePrinter::Command() const {
  return messages::Printable(lp_program_ + " -d " + queue_ +
                             (job_ == QueueJob::kRaw ? " -o raw" : ""));
}

// Starts lp with a pipe as its input and a memory file for its output. It returns 0 even on
// failure, with the cause in spawn_error_ for the first Write. A further call does nothing, so a
// printer starts lp at most once.
uint16_t QueuePrinter::Open() {
  if (fd_ >= 0 || child_ > 0 || spawn_error_ != 0) return 0;
  int pipe_fds[2];
  // O_CLOEXEC keeps the write end out of lp; holding it, lp would never see the end of its own
  // input. The copies that dup2 makes do not inherit the flag.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    spawn_error_ = errno;
    return 0;
  }
  // Unlike a pipe, a memory file needs no reader, so lp cannot get stuck on its own messages.
  output_fd_ = memfd_create("lp-output", MFD_CLOEXEC);
  if (output_fd_ < 0) {
    spawn_error_ = errno;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return 0;
  }
  // lp reads the pipe; what it says is kept until the terminal is back.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output_fd_, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output_fd_, STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // The signals this process ignores are lp's to have as usual.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> arguments = LpArguments(queue_, job_);
  arguments.insert(arguments.begin(), lp_program_);
  std::vector<char*> argv;
  // argv points into these strings, so `arguments` must stay unchanged until the spawn is done.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc =
      posix_spawnp(&pid, lp_program_.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy closed, lp alone holds the read end, and writing after its death gives EPIPE
  // instead of filling the pipe.
  close(pipe_fds[0]);
  if (rc != 0) {
    close(pipe_fds[1]);
    close(output_fd_);
    output_fd_ = -1;
    // posix_spawnp returns its error number and does not promise to set errno.
    spawn_error_ = rc;
    return 0;
  }
  child_ = pid;
  fd_ = pipe_fds[1];
  // The two ends of a pipe have separate flags, so lp's own reads still block as usual.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  return 0;  // LPT1 opens; an lp that did not start makes the first write fail
}

// Looks for lp's end for up to `wait`, pausing 1, 2, 4, 8, 16 and then 20 ms; a wait of 0 looks
// just once. The status is stored because a child can be reaped only once.
bool QueuePrinter::Ended(milliseconds wait) {
  if (child_ <= 0 || ended_) return true;
  const SteadyClock::time_point deadline = SteadyClock::now() + wait;
  milliseconds pause(1);
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(child_, &status, WNOHANG);
    if (got == child_) {
      ended_ = true;
      status_ = status;
      return true;
    }
    if (got < 0 && errno != EINTR) {
      ended_ = true;
      status_ = -1;  // not ours to reap any more: how it ended is unknown
      return true;
    }
    const SteadyClock::duration left = deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) return false;
    Pause(-1, 0, std::min<SteadyClock::duration>(left, pause));
    pause = std::min(pause * 2, milliseconds(20));
  }
}

std::string QueuePrinter::HowItEnded() const {
  const std::string command = Command();
  if (status_ == -1) return command + " ended, and how could not be learned";
  if (WIFEXITED(status_)) {
    return command + " ended with exit code " + std::to_string(WEXITSTATUS(status_));
  }
  if (WIFSIGNALED(status_)) {
    return command + " was ended by signal " + std::to_string(WTERMSIG(status_)) + " (" +
           strsignal(WTERMSIG(status_)) + ")";
  }
  return command + " ended";
}

// The bytes still in the pipe are the ones lp has not read: with 500 sent and 120 unread, lp_read_
// becomes 380. sent_ must be up to date before the call. On failure lp_read_ keeps its last value.
int QueuePrinter::CountRead() {
  int unread = 0;
  if (ioctl(fd_, FIONREAD, &unread) != 0) return -1;
  lp_read_ = sent_ - static_cast<size_t>(unread);
  return unread;
}

// A write to a pipe succeeds once the kernel holds the bytes, which says nothing about lp. This
// waits until the pipe is empty and returns 0, or an errno: EPIPE if lp ended first, ETIMEDOUT if
// it stopped reading.
int QueuePrinter::WaitUntilRead() {
  SteadyClock::time_point deadline = SteadyClock::now() + timeout_;
  const SteadyClock::time_point start = SteadyClock::now();
  bool waited = false;
  auto pause = std::chrono::microseconds(50);
  int last_unread = INT_MAX;
  for (;;) {
    const int unread = CountRead();
    if (unread < 0) return errno;
    // Checked before Ended, so an lp that read everything and then exited still counts as success.
    if (unread == 0) return 0;
    if (Ended(milliseconds(0))) return EPIPE;
    const SteadyClock::time_point now = SteadyClock::now();
    // Only progress moves the deadline: a fall from 300 unread bytes to 200 starts it afresh,
    // while staying at 200 lets it run out.
    if (unread < last_unread) {
      deadline = now + timeout_;
      last_unread = unread;
    } else if (now >= deadline) {
      return ETIMEDOUT;
    }
    // lp normally reads at once; a wait this long is worth showing.
    if (!waited && now - start >= milliseconds(20)) {
      BeforeWait();
      waited = true;
    }
    Pause(-1, 0, pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, milliseconds(10));
  }
}

// In a text job, bytes that only move the paper after a form feed are held until something else
// follows. If a line feed is such a byte, "A\f\n" sends "A\f" and holds "\n", and a later "B"
// sends "\nB". What is still held at Finish is not sent, so it cannot start another sheet.
std::string QueuePrinter::ToSend(std::span<const uint8_t> bytes) {
  std::string out;
  for (const uint8_t byte : bytes) {
    if (job_ == QueueJob::kText && after_form_feed_ && paper::MovesPaperOnly(byte)) {
      held_.push_back(static_cast<char>(byte));
      continue;
    }
    out += held_;
    held_.clear();
    out.push_back(static_cast<char>(byte));
    after_form_feed_ = byte == '\f';
  }
  return out;
}

PrinterFault QueuePrinter::Write(std::span<const uint8_t> bytes, size_t& accepted) {
  accepted = 0;
  if (fd_ < 0) {
    const std::string reason = spawn_error_ != 0
                                   ? Command() + " could not be started: " + ErrnoText(spawn_error_)
                                   : Command() + " is no longer running";
    return FailWrite(PrinterFault::kNotReady, reason);
  }
  if (Ended(milliseconds(0))) {
    return FailWrite(PrinterFault::kNotReady, HowItEnded() + " before it had read all of the form");
  }
  // Taken before ToSend, which may empty held_.
  const size_t carried = held_.size();  // held by earlier writes, sent before these bytes
  const std::string out = ToSend(bytes);
  const size_t read_before = lp_read_;
  size_t put = 0;
  int error =
      WriteWithin(fd_, std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()), put);
  // Both CountRead and WaitUntilRead work from sent_, so this comes first, and partial writes
  // count too.
  sent_ += put;
  if (error == 0) {
    error = WaitUntilRead();
  } else {
    CountRead();
  }
  if (error == 0) {
    // Includes bytes that ToSend held back: the program is done with them even though lp has not
    // seen them.
    accepted = bytes.size();
    bytes_written_ += accepted;
    return PrinterFault::kNone;
  }
  // Bytes carried over from earlier writes were accepted then, so they come off first. With 2
  // carried, 50 newly read bytes mean 48 accepted, and a single one means 0.
  const size_t read = lp_read_ - read_before;
  accepted = std::min(bytes.size(), read > carried ? read - carried : 0);
  bytes_written_ += accepted;
  std::string reason;
  // After a broken pipe, lp may need a moment before it can be reaped; the wait of up to a second
  // below lets the reason name its exit code or signal.
  if (error == ETIMEDOUT) {
    reason = Command() + " read nothing for " + TimeoutText();
  } else if (Ended(milliseconds(1000))) {
    reason = HowItEnded() + " before it had read all of the form";
  } else {
    reason = Command() + ": " + ErrnoText(error);
  }
  return FailWrite(PrinterFault::kNotReady, reason);
}

void QueuePrinter::TakeOutput() {
  if (output_fd_ < 0) return;
  std::string text(kMaxOutputBytes, '\0');
  // Reads from offset 0 explicitly, because lp shares this file's position and its writes have
  // moved it to the end.
  const ssize_t n = pread(output_fd_, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  close(output_fd_);
  output_fd_ = -1;
  size_t start = 0;
  while (start < text.size() && remarks_.size() < kMaxOutputLines) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // "request id is office-7 (0 file(s))": the job's id goes into the
    // line after the run instead.
    constexpr std::string_view kRequest = "request id is ";
    if (line.starts_with(kRequest) && job_id_.empty()) {
      // Only the first such line is taken, up to the next space: "office-7" from the example.
      // Later ones go to the remarks.
      const std::string_view id = line.substr(kRequest.size());
      job_id_ = messages::Printable(id.substr(0, id.find(' ')));
    } else if (!line.empty()) {
      remarks_.push_back(messages::Printable(line));
    }
    start = end + 1;
  }
}

// Ends the input, waits for lp, stops it if need be, and only then reads its output and judges the
// result. The order matters: the output and the exit status are complete only when lp has ended.
void QueuePrinter::Finish() {
  if (fd_ >= 0) close(fd_);  // lp sees the end of the form
  fd_ = -1;
  // TakeOutput closes output_fd_, so a second call, such as the destructor's, stops here.
  if (child_ <= 0 || output_fd_ < 0) return;
  if (!Ended(timeout_)) {
    // SIGTERM gives lp a second to clean up before SIGKILL, which it cannot refuse.
    kill(child_, SIGTERM);
    if (!Ended(milliseconds(1000))) {
      kill(child_, SIGKILL);
      Ended(milliseconds(5000));
    }
    // Stopping an lp that was given nothing to print loses nothing, so it is not a failure.
    if (bytes_written_ > 0) {
      FailAfterwards(Command() + " had not ended " + TimeoutText() +
                     " after the form, and was stopped");
    }
  }
  TakeOutput();
  if (bytes_written_ == 0 && !failure_) {
    // Nothing was printed and nothing asked for: lp's complaint about an
    // empty job is no news.
    remarks_.clear();
    return;
  }
  // Covers an lp that read the whole form and then exited with, say, code 1: the program saw no
  // error, so the failure is recorded here. An earlier failure stays in place.
  if (bytes_delivered() == 0) FailAfterwards(HowItEnded());
}

// Stops lp without waiting for the job, and with shorter limits than Finish: 200 ms after SIGTERM
// and a second after SIGKILL.
void QueuePrinter::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (child_ <= 0 || Ended(milliseconds(0))) return;
  kill(child_, SIGTERM);
  if (!Ended(milliseconds(200))) {
    kill(child_, SIGKILL);
    Ended(milliseconds(1000));
  }
}

size_t QueuePrinter::bytes_delivered() const {
  // All or nothing: only exit code 0 shows that lp took the job, so until then, or after any other
  // ending, the count is 0.
  const bool accepted = ended_ && status_ != -1 && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
  return accepted ? bytes_written_ : 0;
}

std::string QueuePrinter::Where() const {
  const char* form = job_ == QueueJob::kText ? "text" : "raw";
  const std::string queue = "the CUPS queue " + messages::Printable(queue_);
  // The id comes from lp's output, so it is known only after Finish: "as a text job" before, "as
  // the text job office-7" after.
  if (job_id_.empty()) return queue + " as a " + form + " job";
  return queue + " as the " + form + " job " + job_id_;
}

std::unique_ptr<HostPrinter> MakePrinter(const PrinterTarget& target,
                                         std::chrono::milliseconds timeout,
                                         const std::optional<paper::Paper>& paper) {
  // kFile leaves the switch for the common return, so a value outside the listed kinds also gets a
  // file printer.
  switch (target.kind) {
    case PrinterKind::kDevice:
      return std::make_unique<DevicePrinter>(target.where, timeout);
    case PrinterKind::kQueue:
      return std::make_unique<QueuePrinter>(target.where, QueueJob::kText, "lp", timeout);
    case PrinterKind::kRawQueue:
      return std::make_unique<QueuePrinter>(target.where, QueueJob::kRaw, "lp", timeout);
    case PrinterKind::kPdf:
      return std::make_unique<PdfPrinter>(
          target.where, paper::ChoosePaper(paper, paper::HostPaperSources()).paper);
    case PrinterKind::kFile:
      break;
  }
  return std::make_unique<FilePrinter>(target.where, target.follow_links, timeout);
}

}  // namespace term
