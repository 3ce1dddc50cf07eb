// Files written whole: a picture, a cast, a recording's screen, a printed
// page. The bytes go to a new file beside the name, which is renamed over
// the name only once all of them are there, so that a failure (a full disk,
// a file-size limit) leaves what the name held untouched and no cut file.
#pragma once

#include <signal.h>

#include <cstdint>
#include <span>
#include <string>

namespace files {

// While it lives, a write that a reader gone away (SIGPIPE) or the
// file-size limit (SIGXFSZ, `ulimit -f`) stops fails with EPIPE or EFBIG
// instead of ending the process, so that a cut file can be removed or cut
// back and the reason told. For the thread that makes it.
class WriteSignalsHeld {
 public:
  WriteSignalsHeld();
  ~WriteSignalsHeld();
  WriteSignalsHeld(const WriteSignalsHeld&) = delete;
  WriteSignalsHeld& operator=(const WriteSignalsHeld&) = delete;

 private:
  sigset_t held_{};
  sigset_t before_{};
  sigset_t pending_before_{};
};

// A file being made beside its place in a folder, put there by Commit();
// removed, unless committed, when it goes.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // A new, empty file in `folder` (a path; "" is the working folder) for the
  // file `name` there; it takes the permissions of the file it replaces, or
  // a new file's. Nothing open, and `error` saying why, when it cannot be
  // made.
  static PendingFile Create(const std::string& folder, const std::string& name, std::string& error);
  // The same for the file at `path`, in the folder its path names.
  static PendingFile Beside(const std::string& path, std::string& error);

  bool open() const { return fd_ >= 0; }
  // Appends `bytes`; false, with `error` ("cannot write PATH: REASON"), when
  // the file takes no more. The file is then removed: it would be cut.
  bool Write(std::span<const uint8_t> bytes, std::string& error);
  // Puts the file under its name once the file system has it all: over a
  // file there, or, with `replace` false, only where there is none (EEXIST
  // otherwise). False, with `error`, when it cannot be (the file is then
  // removed).
  bool Commit(std::string& error, bool replace = true);
  // Removes the file.
  void Discard();

  // The place the file goes to, as messages show it.
  const std::string& target() const { return target_; }
  // Where the file is until Commit(); "" once it is committed or removed.
  std::string pending_path() const { return temporary_.empty() ? "" : folder_ + temporary_; }
  // The system's error number of the last failure, for a caller that tells
  // it in words of its own; 0 before any.
  int failure() const { return failure_; }

 private:
  // Keeps `code` as the failure and says it in `error`.
  void Fail(int code, std::string& error);

  int fd_ = -1;
  std::string folder_;  // with its closing '/', or "" for the working folder
  std::string name_;
  std::string temporary_;  // its own name in the folder until Commit()
  std::string target_;
  int failure_ = 0;
};

// Writes `bytes` as the file at `path`, whole, as PendingFile does; a file
// there that its user may not write is refused, as an open would be. A
// symbolic link is followed: the file it leads to is replaced. A FIFO or a
// character device (/dev/null) cannot be replaced and is written in place,
// without blocking: a FIFO without a reader is refused at once, and a
// reader that takes nothing for `stall_ms` fails the write. False, with
// `error` ("cannot write PATH: REASON"), when the file cannot be written.
bool WriteWhole(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                int stall_ms = 10'000);

}  // namespace files
