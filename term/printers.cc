/*
 * Carries the bytes printed on LPT1 to a host file, a device or the standard input of an lp
 * process, and turns errno values into printer faults. MakePrinter picks the class; after that
 * Open comes first, then any number of Write calls, then Finish, which the destructors call as
 * well. The three classes share the same state: a negative fd_ means no output is open, and
 * bytes_written_ grows by whatever WriteAll got rid of, even when a write fails halfway. Open
 * returns 0 in all three, so trouble with the destination shows as the fault of a later Write.
 */
#include "term/printers.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace term {
namespace {

using pc::machine::PrinterFault;

// Writes as much as the descriptor takes; returns 0 or the errno that stopped it.
int WriteAll(int fd, std::span<const uint8_t> bytes, size_t& accepted) {
  // Set before the loop and raised after each partial write, so the count is right on every
  // return. With 10 bytes of which write takes 6 and then fails with ENOSPC, accepted is 6 and the
  // result is ENOSPC.
  accepted = 0;
  while (accepted < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + accepted, bytes.size() - accepted);
    if (n > 0) {
      accepted += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that returns 0 sets no errno, so EIO stands in for it; going round again could
      // loop for ever.
      return n < 0 ? errno : EIO;
    }
  }
  return 0;
}

// Used for messages. If the working folder cannot be read, the path is given as it stands, since a
// relative name still tells more than none.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

PrinterFault FaultForErrno(int error) {
  // EBUSY and EAGAIN count as not ready too, as they may pass. An error without a case, such as
  // EACCES, becomes a general failure.
  switch (error) {
    case 0:
      return PrinterFault::kNone;
    case ENOSPC:
      return PrinterFault::kOutOfPaper;
    case ENODEV:
    case ENOENT:
    case ENXIO:
    case EBUSY:
    case EAGAIN:
      return PrinterFault::kNotReady;
    case EPIPE:
    case EIO:
      return PrinterFault::kWriteFault;
    default:
      return PrinterFault::kGeneralFailure;
  }
}

// --- File ------------------------------------------------------------------

FilePrinter::~FilePrinter() {
  Finish();
}

uint16_t FilePrinter::Open() {
  opened_ = true;
  // O_TRUNC empties the file, so a second Open must not reach it while the descriptor is open, or
  // the output so far would be lost.
  if (fd_ < 0) {
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    open_error_ = fd_ < 0 ? errno : 0;
  }
  return 0;  // LPT1 always opens; a file that cannot be made fails on writing
}

PrinterFault FilePrinter::Write(std::span<const uint8_t> bytes, size_t& accepted) {
  accepted = 0;
  // Covers a write without an Open and one after a failed Open: the file is tried again, and the
  // fault comes from the newest error.
  if (fd_ < 0) {
    Open();
    if (fd_ < 0) return FaultForErrno(open_error_);
  }
  const int error = WriteAll(fd_, bytes, accepted);
  bytes_written_ += accepted;
  return FaultForErrno(error);
}

void FilePrinter::Finish() {
  if (fd_ >= 0) close(fd_);
  // Makes a second Finish harmless; without it the destructor could close a number that by then
  // belongs to another file.
  fd_ = -1;
}

std::string FilePrinter::Where() const {
  return "the file " + Absolute(path_);
}

// --- Device ----------------------------------------------------------------

DevicePrinter::~DevicePrinter() {
  Finish();
}

bool DevicePrinter::TryOpen() {
  if (fd_ >= 0) return true;
  // Without O_NONBLOCK a FIFO without a reader would hang here; it is not ready.
  fd_ = open(path_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    open_error_ = errno;
    return false;
  }
  open_error_ = 0;
  // O_NONBLOCK served the open alone. Left on, a busy device would answer EAGAIN and WriteAll
  // would return that as an error instead of waiting.
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  // The Linux printer driver: fail on a printer error instead of waiting.
  int abort_on_error = 1;
  // The result is ignored because other kinds of device do not know this request.
  ioctl(fd_, LPABORT, abort_on_error);
  return true;
}

uint16_t DevicePrinter::Open() {
  opened_ = true;
  TryOpen();
  return 0;
}

PrinterFault DevicePrinter::FaultAfter(int error) const {
  // The printer driver's status tells paper out and off line apart from
  // other errors, which all come back as EIO.
  int status = 0;
  // A descriptor that is no parallel printer fails the request and falls through to the errno. An
  // EIO with LP_POUTPA set gives out of paper, where the errno alone would give a write fault.
  if (fd_ >= 0 && ioctl(fd_, LPGETSTATUS, &status) == 0) {
    if (status & LP_POUTPA) return PrinterFault::kOutOfPaper;
    if (!(status & LP_PSELECD)) return PrinterFault::kNotReady;
  }
  return FaultForErrno(error);
}

PrinterFault DevicePrinter::Write(std::span<const uint8_t> bytes, size_t& accepted) {
  accepted = 0;
  if (!TryOpen()) return FaultForErrno(open_error_);
  const int error = WriteAll(fd_, bytes, accepted);
  bytes_written_ += accepted;
  if (error == 0) return PrinterFault::kNone;
  return FaultAfter(error);
}

void DevicePrinter::Finish() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::string DevicePrinter::Where() const {
  return "the device " + path_;
}

// --- CUPS queue --------------------------------------------------------------

QueuePrinter::~QueuePrinter() {
  Finish();
}

uint16_t QueuePrinter::Open() {
  opened_ = true;
  if (fd_ >= 0 || child_ > 0) return 0;
  int pipe_fds[2];
  // With O_CLOEXEC lp does not inherit the write end. If it did, it would hold its own input open
  // and wait for an end of file that cannot come.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  // lp's own messages ("request id is ...") would land on the program's screen.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string d = "-d";
  std::string o = "-o";
  std::string raw = "raw";
  char* argv[] = {lp_program_.data(), d.data(), queue_.data(), o.data(), raw.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, lp_program_.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // lp must be the sole reader, so that a write after its death fails instead of filling a pipe
  // nobody empties.
  close(pipe_fds[0]);
  // posix_spawnp returns the error number itself, so rc and not errno goes into the text.
  if (rc != 0) {
    close(pipe_fds[1]);
    problem_ = "could not start " + lp_program_ + ": " + std::strerror(rc);
    return 0;
  }
  child_ = pid;
  fd_ = pipe_fds[1];
  return 0;
}

PrinterFault QueuePrinter::Write(std::span<const uint8_t> bytes, size_t& accepted) {
  accepted = 0;
  if (fd_ < 0) return PrinterFault::kNotReady;
  const int error = WriteAll(fd_, bytes, accepted);
  bytes_written_ += accepted;
  return error == 0 ? PrinterFault::kNone : PrinterFault::kNotReady;
}

void QueuePrinter::Finish() {
  // This close must come before waitpid: lp reads until end of file, and waiting first would leave
  // each process waiting for the other.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (child_ > 0) {
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    // A death by signal has no exit code, so the code is added to the text for a normal exit
    // alone.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      problem_ = lp_program_ + " failed";
      if (WIFEXITED(status)) problem_ += " with exit code " + std::to_string(WEXITSTATUS(status));
    }
    child_ = -1;
  }
}

std::string QueuePrinter::Where() const {
  return "the CUPS queue " + queue_ + " (" + lp_program_ + " -d " + queue_ + " -o raw)";
}

std::unique_ptr<HostPrinter> MakePrinter(const PrinterTarget& target) {
  switch (target.kind) {
    case PrinterKind::kDevice:
      return std::make_unique<DevicePrinter>(target.where);
    case PrinterKind::kQueue:
      return std::make_unique<QueuePrinter>(target.where);
    case PrinterKind::kFile:
      break;
  }
  return std::make_unique<FilePrinter>(target.where);
}

}  // namespace term
