// Where LPT1 goes on the host: a file, a printer device, or a CUPS queue.
// Host errors become the DOS errors a PC's printer gives: an open failure
// for a file that cannot be made, critical errors on writing. Nothing here
// ever blocks without a bound, and each printer keeps the first failure it
// met, so that the front end can tell a person what went wrong.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine/devices.h"
#include "term/settings/settings.h"

namespace term {

// The exit code of a program whose CUPS job failed after the program had
// sent all of it without an error (the sysexits code for an I/O error; DOS
// uses no error code of that number).
inline constexpr int kSpoolFailedExitCode = 74;

// ENOSPC, EFBIG, EDQUOT out of paper; ENODEV, ENOENT, ENXIO, EBUSY, EAGAIN,
// ETIMEDOUT not ready; EPIPE, EIO write fault; anything else a general failure.
pc::machine::PrinterFault FaultForErrno(int error);

// The DOS error that creating a file gives: path not found for a missing
// folder, too many open files, and access denied for everything else (a
// folder, a read-only file, a permission refused).
uint16_t DosErrorForErrno(int error);

// strerror's text, with what to look at where that is not plain.
std::string ErrnoText(int error);

// 0 when a file could be created at `path` (its folder is there and may be
// written to), else the errno creating it would give; nothing is created.
int CreationError(const std::string& path);

// `path` from the root, for messages.
std::string AbsolutePath(const std::string& path);

// A printer's first failure.
struct PrinterFailure {
  enum class Seen {
    kOpenError,      // opening LPT1 failed with `dos_error`
    kCriticalError,  // a write failed with `fault`
    kNothing,        // every write succeeded; the failure came after them
  };
  std::string reason;  // the host's reason: strerror, how lp ended, a time-out
  Seen seen = Seen::kNothing;
  uint16_t dos_error = 0;
  pc::machine::PrinterFault fault = pc::machine::PrinterFault::kNone;
};

class HostPrinter : public pc::machine::Printer {
 public:
  explicit HostPrinter(std::chrono::milliseconds timeout) : timeout_(timeout) {}
  // Ends the output: closes the file, or lets lp finish and waits for it.
  virtual void Finish() {}
  // "the file /x/LPT1.PRN", for the lines after the run; outside text in it
  // is already made printable.
  virtual std::string Where() const = 0;
  // Where the output went, for the line after a run that printed: Where(),
  // with what the destination made of it where that says more.
  virtual std::string DeliveredTo() const { return Where(); }
  // Bytes the destination took.
  size_t bytes_written() const { return bytes_written_; }
  // Bytes that stay there (a failed print job keeps none).
  virtual size_t bytes_delivered() const { return bytes_written_; }
  const std::optional<PrinterFailure>& failure() const { return failure_; }
  // What the destination itself said for a person (lp's output), a line each.
  const std::vector<std::string>& remarks() const { return remarks_; }
  // Called before the printer waits for a slow destination, so that the
  // screen can show what the program has drawn by then.
  void SetBeforeWait(std::function<void()> hook) { before_wait_ = std::move(hook); }
  // How the printer waits for its destination: until `fd` is ready for
  // `events` (poll's; fd < 0: only the time) or `timeout` passes; true when
  // it is ready. The front end waits on the terminal at the same time, so
  // that the quit key acts in the middle of a wait (the waiter throws).
  using Waiter = std::function<bool(int fd, short events, std::chrono::milliseconds timeout)>;
  void SetWaiter(Waiter waiter) { waiter_ = std::move(waiter); }
  // The run was ended from outside the PC: the output ends now, without
  // waiting for the destination (a print job half sent is not printed).
  virtual void Abandon() { Finish(); }

 protected:
  // Keeps the first failure; returns the fault for the write.
  pc::machine::PrinterFault FailWrite(pc::machine::PrinterFault fault, std::string reason);
  uint16_t FailOpen(uint16_t dos_error, std::string reason);
  void FailAfterwards(std::string reason);
  // Writes `bytes` to the non-blocking `fd`, waiting while it takes none
  // for at most the time-out; 0, the errno that stopped it, or ETIMEDOUT.
  int WriteWithin(int fd, std::span<const uint8_t> bytes, size_t& accepted);
  void BeforeWait();
  // Waits as the waiter does (poll() or a sleep without one).
  bool Pause(int fd, short events, std::chrono::steady_clock::duration timeout);
  // "10 s", "0.5 s": the time-out, for messages.
  std::string TimeoutText() const;

  std::chrono::milliseconds timeout_;
  size_t bytes_written_ = 0;
  std::optional<PrinterFailure> failure_;
  std::vector<std::string> remarks_;

 private:
  std::function<void()> before_wait_;
  Waiter waiter_;
};

// A path, opened without blocking and always for appending. A FIFO without
// a reader, or a device that is busy, is waited for on the first write, at
// most for the time-out, and is then not ready. The whole form holds an
// exclusive lock (flock) on it from the first byte to Finish(), so that two
// programs printing at once print one form after the other; one that
// another program holds for the time-out is not ready too.
class PathPrinter : public HostPrinter {
 public:
  ~PathPrinter() override;
  pc::machine::PrinterFault Write(std::span<const uint8_t> bytes, size_t& accepted) override;
  void Finish() override;
  std::string Where() const override;

 protected:
  PathPrinter(std::string path, int open_flags, const char* usual_kind,
              std::chrono::milliseconds timeout);
  // 0 or the errno of the open.
  int TryOpen();
  virtual void Opened() {}
  virtual pc::machine::PrinterFault FaultAfter(int error) const { return FaultForErrno(error); }
  std::string path_;
  int open_flags_;
  int fd_ = -1;

 private:
  int OpenWithin();
  // 0 once this printer holds the path's exclusive lock, EWOULDBLOCK when
  // another held it for all of the time-out.
  int LockWithin();
  const char* usual_kind_;
  bool locked_ = false;  // "file", "device": what Where() calls a regular path
};

// A file that each run adds its pages to (a printer never takes back pages
// it printed). One that cannot be created or opened is the DOS open failure;
// a file not there yet is created by the first byte printed, so that a run
// that prints nothing leaves none.
class FilePrinter final : public PathPrinter {
 public:
  explicit FilePrinter(std::string path, bool follow_links = true,
                       std::chrono::milliseconds timeout = kDefaultPrinterTimeout);
  uint16_t Open() override;

 private:
  bool follow_links_;
};

// A character device (a parallel or USB printer, or anything that can be
// opened for writing). A device that cannot be opened is not ready; each
// write tries again, so that a retry after the user fixed it works.
class DevicePrinter final : public PathPrinter {
 public:
  explicit DevicePrinter(std::string path,
                         std::chrono::milliseconds timeout = kDefaultPrinterTimeout);
  uint16_t Open() override;

 private:
  void Opened() override;
  pc::machine::PrinterFault FaultAfter(int error) const override;
};

// What a CUPS queue is sent. A text job is laid out by CUPS's text filter
// as the text printer's page (10 cpi, 6 lpi, the first line at the top and
// the first column a quarter inch in), so that every printer prints it on
// one sheet of its paper; the line ends and blanks after the last form feed
// move a text printer's paper but would make a page printer's next page, so
// they are sent only when more text follows them. A raw job is the bytes as
// they are, for a queue that is itself a text printer.
enum class QueueJob { kText, kRaw };

// A CUPS queue: the bytes go to lp, started without a shell when LPT1 is
// opened. A write is done when lp has read it, so a failing lp is seen on
// the write that it did not read ("not ready"); one that fails after
// reading everything is seen only when it ends, after the program
// (kSpoolFailedExitCode). Its exit is always waited for.
class QueuePrinter final : public HostPrinter {
 public:
  QueuePrinter(std::string queue, QueueJob job, std::string lp_program = "lp",
               std::chrono::milliseconds timeout = kDefaultPrinterTimeout);
  ~QueuePrinter() override;
  uint16_t Open() override;
  pc::machine::PrinterFault Write(std::span<const uint8_t> bytes, size_t& accepted) override;
  void Finish() override;
  void Abandon() override;
  std::string Where() const override;
  size_t bytes_delivered() const override;
  // The job's id as lp told it ("office-7"); empty until lp has said it.
  const std::string& job_id() const { return job_id_; }

  // What lp is given after its name.
  static std::vector<std::string> LpArguments(const std::string& queue, QueueJob job);

 private:
  // "lp -d QUEUE", "lp -d QUEUE -o raw": lp as the messages name it.
  std::string Command() const;
  // Counts what lp has read (lp_read_); returns what it has not, or -1.
  int CountRead();
  // Waits until lp has read all that was written to it or has ended.
  int WaitUntilRead();
  // True once lp has ended (waiting for it at most `wait`).
  bool Ended(std::chrono::milliseconds wait);
  std::string HowItEnded() const;
  void TakeOutput();
  // The bytes of `bytes` to send now: a text job holds back what follows a
  // form feed while it only moves the paper.
  std::string ToSend(std::span<const uint8_t> bytes);
  std::string queue_;
  QueueJob job_;
  std::string lp_program_;
  int fd_ = -1;
  int output_fd_ = -1;  // lp's standard output and error, kept until it ends
  int spawn_error_ = 0;
  pid_t child_ = -1;
  bool ended_ = false;
  int status_ = 0;
  size_t sent_ = 0;     // bytes written into the pipe
  size_t lp_read_ = 0;  // of those, the bytes lp has read
  std::string held_;    // paper movement after a form feed, not sent yet
  bool after_form_feed_ = false;
  std::string job_id_;
};

// The printer a target names; `paper` is QUILLA_PAPER's (a PDF's paper,
// the host's when it is not given).
std::unique_ptr<HostPrinter> MakePrinter(const PrinterTarget& target,
                                         std::chrono::milliseconds timeout,
                                         const std::optional<paper::Paper>& paper);

}  // namespace term
