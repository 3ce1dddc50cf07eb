#include "files/whole_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "messages/printable.h"

namespace files {
namespace {

std::string Cannot(const std::string& path, const std::string& why) {
  return "cannot write " + messages::Name(path) + ": " + why;
}

// A FIFO or a device, written where it is. Its open never waits for a
// reader, and no write waits longer than `stall_ms` for one to take bytes.
bool WriteInPlace(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                  int stall_ms) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = Cannot(path, errno == ENXIO ? "a FIFO without a reader" : std::strerror(errno));
    return false;
  }
  const WriteSignalsHeld held;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      const int got = ::poll(&ready, 1, stall_ms);
      if (got > 0 || (got < 0 && errno == EINTR)) continue;
      error = Cannot(path, "its reader took nothing for " +
                               (stall_ms % 1000 == 0 ? std::to_string(stall_ms / 1000) + " s"
                                                     : std::to_string(stall_ms) + " ms"));
    } else {
      error = Cannot(path, std::strerror(n < 0 ? errno : ENOSPC));
    }
    ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

// A file's new name, over a file there: 0, or the error number.
int Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A file's new name where no file has it: 0, or the error number (EEXIST
// where one has).
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot rename without replacing can still link.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

WriteSignalsHeld::WriteSignalsHeld() {
  sigemptyset(&held_);
  sigaddset(&held_, SIGPIPE);
  sigaddset(&held_, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &held_, &before_);
  sigpending(&pending_before_);
}

WriteSignalsHeld::~WriteSignalsHeld() {
  // The signals the writes raised are taken back before the mask is
  // restored, so that they never arrive.
  sigset_t pending;
  sigpending(&pending);
  for (int sig : {SIGPIPE, SIGXFSZ}) {
    if (sigismember(&pending, sig) == 1 && sigismember(&pending_before_, sig) == 0) {
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, sig);
      const timespec now{0, 0};
      sigtimedwait(&one, nullptr, &now);
    }
  }
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

PendingFile::~PendingFile() {
  Discard();
}

PendingFile::PendingFile(PendingFile&& other) noexcept {
  *this = std::move(other);
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = std::exchange(other.fd_, -1);
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
    temporary_ = std::exchange(other.temporary_, {});
    target_ = std::move(other.target_);
    failure_ = other.failure_;
  }
  return *this;
}

PendingFile PendingFile::Create(const std::string& folder, const std::string& name,
                                std::string& error) {
  PendingFile file;
  file.folder_ = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  file.name_ = name;
  file.target_ = file.folder_ + name;
  if (name.empty() || name == "." || name == "..") {
    file.Fail(EISDIR, error);
    return file;
  }
  // Hidden, of this process, and short enough for any name.
  std::string stem = ".";
  stem.append(name, 0, 200);
  stem += '.';
  stem += std::to_string(::getpid());
  stem += '.';
  for (int attempt = 0; attempt < 100 && file.fd_ < 0; ++attempt) {
    file.temporary_ = stem + std::to_string(attempt) + ".part";
    file.fd_ = ::open((file.folder_ + file.temporary_).c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (file.fd_ < 0 && errno != EEXIST) break;
  }
  if (file.fd_ < 0) {
    file.Fail(errno, error);
    return file;
  }
  struct stat replaced {};
  if (::stat(file.target_.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
    ::fchmod(file.fd_, replaced.st_mode & 07777);
  }
  return file;
}

PendingFile PendingFile::Beside(const std::string& path, std::string& error) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return Create("", path, error);
  return Create(path.substr(0, slash + 1), path.substr(slash + 1), error);
}

void PendingFile::Fail(int code, std::string& error) {
  failure_ = code;
  error = Cannot(target_, std::strerror(code));
}

bool PendingFile::Write(std::span<const uint8_t> bytes, std::string& error) {
  if (fd_ < 0) {
    Fail(EBADF, error);
    return false;
  }
  const WriteSignalsHeld held;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    Fail(n < 0 ? errno : ENOSPC, error);
    Discard();
    return false;
  }
  return true;
}

bool PendingFile::Commit(std::string& error, bool replace) {
  if (fd_ < 0) {
    Fail(EBADF, error);
    return false;
  }
  // A file system may tell of a failed write only when the bytes go to its
  // storage or at the close; and a file renamed before its bytes are stored
  // may be found empty after a crash. A file system that cannot sync the
  // file (EINVAL) has no storage to wait for.
  int failed = 0;
  if (::fsync(fd_) != 0 && errno != EINVAL) failed = errno;
  if (::close(std::exchange(fd_, -1)) != 0 && failed == 0) failed = errno;
  if (failed == 0) {
    const std::string from = folder_ + temporary_;
    const std::string to = folder_ + name_;
    failed = replace ? Rename(from, to) : RenameWithoutReplacing(from, to);
  }
  if (failed != 0) {
    Fail(failed, error);
    ::unlink((folder_ + temporary_).c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

void PendingFile::Discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlink((folder_ + temporary_).c_str());
  temporary_.clear();
}

bool WriteWhole(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                int stall_ms) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    error = Cannot(path, std::strerror(ENOENT));
    return false;
  }
  std::string target = path;
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    // The file the link leads to is replaced, as writing through it would.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
      error = Cannot(path, errno == ENOENT ? "a symbolic link to nothing" : std::strerror(errno));
      return false;
    }
    target = real;
    std::free(real);
  }
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error = Cannot(path, std::strerror(EISDIR));
      return false;
    }
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
      return WriteInPlace(target, bytes, error, stall_ms);
    }
    if (!S_ISREG(info.st_mode)) {
      error = Cannot(path, "not a file, a FIFO or a character device");
      return false;
    }
    // A file its user may not write stays so, as an open would leave it.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
      error = Cannot(path, std::strerror(errno));
      return false;
    }
  }
  PendingFile file = PendingFile::Beside(target, error);
  return file.open() && file.Write(bytes, error) && file.Commit(error);
}

}  // namespace files
