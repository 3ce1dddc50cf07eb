// Where LPT1 goes on the host: a file, a printer device, or a CUPS queue.
// Host errors become the DOS critical errors a printer reports.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

#include "pc/machine/devices.h"
#include "term/settings.h"

namespace term {

// ENOSPC out of paper; ENODEV, ENOENT, ENXIO not ready; EPIPE, EIO write
// fault; anything else a general failure.
pc::machine::PrinterFault FaultForErrno(int error);

class HostPrinter : public pc::machine::Printer {
 public:
  // Ends the output (closes the file, lets the queue's lp finish).
  virtual void Finish() {}
  // "the file /x/LPT1.PRN", for the line after the run.
  virtual std::string Where() const = 0;
  bool opened() const { return opened_; }
  size_t bytes_written() const { return bytes_written_; }
  // Set when Finish found a failure to report (lp failing, say).
  const std::string& problem() const { return problem_; }

 protected:
  bool opened_ = false;
  size_t bytes_written_ = 0;
  std::string problem_;
};

// A file, created (or emptied) when the program opens LPT1.
class FilePrinter final : public HostPrinter {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  ~FilePrinter() override;
  uint16_t Open() override;
  pc::machine::PrinterFault Write(std::span<const uint8_t> bytes, size_t& accepted) override;
  void Finish() override;
  std::string Where() const override;

 private:
  std::string path_;
  int fd_ = -1;
  int open_error_ = 0;
};

// A character device (a parallel or USB printer, or anything that can be
// opened for writing). A device that cannot be opened is not ready; each
// write tries again, so that a retry after the user fixed it works.
class DevicePrinter final : public HostPrinter {
 public:
  explicit DevicePrinter(std::string path) : path_(std::move(path)) {}
  ~DevicePrinter() override;
  uint16_t Open() override;
  pc::machine::PrinterFault Write(std::span<const uint8_t> bytes, size_t& accepted) override;
  void Finish() override;
  std::string Where() const override;

 private:
  bool TryOpen();
  pc::machine::PrinterFault FaultAfter(int error) const;
  std::string path_;
  int fd_ = -1;
  int open_error_ = 0;
};

// A CUPS queue: the bytes go to `lp -d QUEUE -o raw`, started without a
// shell. If lp cannot start or stops taking bytes, the printer is not ready.
class QueuePrinter final : public HostPrinter {
 public:
  explicit QueuePrinter(std::string queue, std::string lp_program = "lp")
      : queue_(std::move(queue)), lp_program_(std::move(lp_program)) {}
  ~QueuePrinter() override;
  uint16_t Open() override;
  pc::machine::PrinterFault Write(std::span<const uint8_t> bytes, size_t& accepted) override;
  void Finish() override;
  std::string Where() const override;

 private:
  std::string queue_;
  std::string lp_program_;
  int fd_ = -1;
  pid_t child_ = -1;
};

std::unique_ptr<HostPrinter> MakePrinter(const PrinterTarget& target);

}  // namespace term
