#include "term/recording_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "messages/printable.h"
#include "term/line/signals.h"

namespace term {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The signal handlers' slots for the files a start has made and not yet
// handed over: an ending signal before the recording begins removes them.
constexpr int kKeysSlot = 0;
constexpr int kScreenSlot = 1;

std::string Cannot(const std::string& path, const std::string& why) {
  return "cannot write " + messages::Name(path) + ": " + why;
}

bool HasLineBreak(const std::string& name) {
  return name.find_first_of("\r\n") != std::string::npos;
}

std::string SecondsText(std::chrono::milliseconds time) {
  char text[32];
  if (time.count() % 1000 == 0) {
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(time.count() / 1000));
  } else {
    std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(time.count()) / 1000.0);
  }
  return text;
}

// The key script, opened as it is: created when missing, never emptied
// here, a FIFO only when it has a reader (its open would wait for one).
int OpenKeys(const std::string& path, bool& created, std::string& error) {
  constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    created = fd >= 0;
  }
  if (fd < 0) {
    error = Cannot(path, errno == ENXIO ? "a FIFO without a reader (start its reader first)"
                                        : std::strerror(errno));
  }
  return fd;
}

// Why the screen file `path` may not be replaced: never through a link or
// over anything but a regular file, nor over one this user may not write.
std::string ScreenPlaceProblem(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? "" : Cannot(path, std::strerror(errno));
  }
  if (S_ISLNK(info.st_mode)) {
    return Cannot(path, "a symbolic link (the screen is written only as a regular file)");
  }
  if (!S_ISREG(info.st_mode)) return Cannot(path, "not a regular file");
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return Cannot(path, std::strerror(errno));
  }
  return "";
}

}  // namespace

RecordingFiles RecordingFiles::Open(const std::string& path, std::span<const uint8_t> screen,
                                    std::chrono::milliseconds stall, std::string& error) {
  RecordingFiles files;
  const size_t slash = path.rfind('/');
  if (HasLineBreak(slash == std::string::npos ? path : path.substr(slash + 1))) {
    error = "cannot record to " + messages::Name(path) + ": its file name has a line break";
    return files;
  }
  if (path.find('\0') != std::string::npos) {
    error = Cannot(path, std::strerror(EINVAL));
    return files;
  }
  files.stall_ = stall;
  files.path_ = path;
  files.keys_fd_ = OpenKeys(path, files.keys_created_, error);
  if (files.keys_fd_ < 0) return files;
  if (files.keys_created_) ArmRemoval(kKeysSlot, path);
  struct stat info {};
  files.keys_regular_ = ::fstat(files.keys_fd_, &info) == 0 && S_ISREG(info.st_mode);
  // The screen goes beside the file the recording really is, where a
  // replay looks for it.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    error = Cannot(path + ".screen", messages::Name(path) + " is not a file in a folder");
    files.Close();
    return files;
  }
  std::string real_path(real);
  std::free(real);
  // Named as the user named it, unless that is a link.
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && !S_ISLNK(link.st_mode)) real_path = path;
  const size_t real_slash = real_path.rfind('/');
  const std::string folder =
      real_slash == std::string::npos ? "" : real_path.substr(0, real_slash + 1);
  const std::string name =
      real_slash == std::string::npos ? real_path : real_path.substr(real_slash + 1);
  if (HasLineBreak(name)) {
    error = "cannot record to " + messages::Name(path) + ": its file name has a line break";
    files.Close();
    return files;
  }
  files.screen_name_ = name + ".screen";
  error = ScreenPlaceProblem(folder + files.screen_name_);
  if (error.empty()) files.screen_ = files::PendingFile::Create(folder, files.screen_name_, error);
  if (files.screen_.open()) ArmRemoval(kScreenSlot, files.screen_.pending_path());
  if (!error.empty() || !files.screen_.Write(screen, error)) files.Close();
  return files;
}

RecordingFiles::~RecordingFiles() {
  Close();
}

RecordingFiles::RecordingFiles(RecordingFiles&& other) noexcept {
  *this = std::move(other);
}

RecordingFiles& RecordingFiles::operator=(RecordingFiles&& other) noexcept {
  if (this != &other) {
    Close();
    keys_fd_ = std::exchange(other.keys_fd_, -1);
    keys_regular_ = other.keys_regular_;
    keys_created_ = std::exchange(other.keys_created_, false);
    begun_ = other.begun_;
    whole_bytes_ = other.whole_bytes_;
    stall_ = other.stall_;
    path_ = std::move(other.path_);
    screen_ = std::move(other.screen_);
    screen_name_ = std::move(other.screen_name_);
    problem_ = std::move(other.problem_);
    screen_problem_ = std::move(other.screen_problem_);
    waiter_ = std::move(other.waiter_);
    before_wait_ = std::move(other.before_wait_);
  }
  return *this;
}

void RecordingFiles::Close() {
  if (keys_fd_ >= 0) ::close(std::exchange(keys_fd_, -1));
  // A start that recorded nothing leaves no file of its own behind.
  if (keys_created_ && !begun_) ::unlink(path_.c_str());
  if (std::exchange(keys_created_, false)) DisarmRemoval(kKeysSlot);
  if (!screen_.pending_path().empty()) DisarmRemoval(kScreenSlot);
  screen_.Discard();
}

bool RecordingFiles::Begin() {
  if (begun_ || keys_fd_ < 0) return false;
  begun_ = true;
  DisarmRemoval(kKeysSlot);  // the file is the recording from now on
  if (keys_regular_ && ::ftruncate(keys_fd_, 0) != 0) {
    Refuse("could not empty " + messages::Name(path_) + ": " + std::strerror(errno) +
           "; nothing was recorded");
    return false;
  }
  std::string error;
  const bool committed = screen_.Commit(error);
  DisarmRemoval(kScreenSlot);
  if (!committed) {
    screen_name_.clear();
    screen_problem_ =
        error + "; the recording has no host screen (its replay starts on a blank one)";
    return false;
  }
  return true;
}

bool RecordingFiles::WaitToWrite(SteadyClock::time_point deadline) {
  for (;;) {
    const auto left = deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) return false;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
    if (waiter_) {
      if (waiter_(keys_fd_, POLLOUT, ms)) return true;
      continue;  // woken by the terminal
    }
    pollfd ready{keys_fd_, POLLOUT, 0};
    if (::poll(&ready, 1, static_cast<int>(ms.count())) > 0) return true;
  }
}

void RecordingFiles::WriteEvent(const std::string& text) {
  if (!begun_ || keys_fd_ < 0 || !problem_.empty()) return;
  const files::WriteSignalsHeld held;
  size_t done = 0;
  auto deadline = SteadyClock::now() + stall_;
  bool waited = false;
  while (done < text.size()) {
    const ssize_t n = ::write(keys_fd_, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      deadline = SteadyClock::now() + stall_;  // the bound is on taking nothing
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waited && before_wait_) before_wait_();
      waited = true;
      if (WaitToWrite(deadline)) continue;
      problem_ = "the reader of " + messages::Name(path_) + " took nothing for " +
                 SecondsText(stall_) + "; the keys after were not recorded";
      return;
    }
    // Cut back to the last whole event: the recording stays one pcsim reads.
    const int code = n < 0 ? errno : ENOSPC;
    if (keys_regular_ && ::ftruncate(keys_fd_, static_cast<off_t>(whole_bytes_)) != 0) {
      // nothing more to do: the message below still tells
    }
    problem_ = "could not write all of the recording to " + messages::Name(path_) + ": " +
               std::strerror(code) + "; it ends with the last key written whole";
    return;
  }
  whole_bytes_ += text.size();
}

}  // namespace term
