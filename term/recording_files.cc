/*
 * Keeps the two output files of a recording and the first thing that went wrong with them. Open()
 * yields either both descriptors or neither, and the object owns them until a move, Close() or the
 * destructor. Key text then goes out piece by piece, while the screen goes out in one call that
 * ends its descriptor. Write errors are not returned to the caller: they stay in problem_, which
 * also stops further key text.
 */
#include "term/recording_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "messages/printable.h"

namespace term {
namespace {

// O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a path that is
// a terminal from becoming the controlling one.
int OpenForWriting(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) error = "cannot write " + messages::Name(path) + ": " + std::strerror(errno);
  return fd;
}

// Writes all of `text`; false when the file takes no more.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  // One write() may take only part of the text, so the loop goes on from `done`; a signal that
  // interrupts it is no failure.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

RecordingFiles RecordingFiles::Open(const std::string& path, std::string& error) {
  RecordingFiles files;
  // For "/tmp/a.key" the name is "a.key": the screen file opens as "/tmp/a.key.screen", but
  // screen_name_ is just "a.key.screen".
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.find_first_of("\r\n") != std::string::npos) {
    error = "cannot record to " + messages::Name(path) + ": its file name has a line break";
    return files;
  }
  const std::string screen_path = path + ".screen";
  files.keys_fd_ = OpenForWriting(path, error);
  if (files.keys_fd_ < 0) return files;
  files.screen_fd_ = OpenForWriting(screen_path, error);
  if (files.screen_fd_ < 0) {
    files.Close();
    return files;
  }
  files.path_ = path;
  files.screen_name_ = name + ".screen";
  return files;
}

RecordingFiles::~RecordingFiles() {
  Close();
}

RecordingFiles::RecordingFiles(RecordingFiles&& other) noexcept {
  *this = std::move(other);
}

// The source is left with -1 in both descriptors, so its destructor cannot close files that now
// belong here.
RecordingFiles& RecordingFiles::operator=(RecordingFiles&& other) noexcept {
  if (this != &other) {
    Close();
    keys_fd_ = std::exchange(other.keys_fd_, -1);
    screen_fd_ = std::exchange(other.screen_fd_, -1);
    path_ = std::move(other.path_);
    screen_name_ = std::move(other.screen_name_);
    problem_ = std::move(other.problem_);
  }
  return *this;
}

void RecordingFiles::Close() {
  if (keys_fd_ >= 0) ::close(keys_fd_);
  if (screen_fd_ >= 0) ::close(screen_fd_);
  keys_fd_ = screen_fd_ = -1;
}

void RecordingFiles::WriteKeys(const std::string& text) {
  if (keys_fd_ < 0 || !problem_.empty()) return;
  if (!WriteAll(keys_fd_, text)) {
    problem_ = "could not write all of the recording to " + messages::Name(path_) + ": " +
               std::strerror(errno != 0 ? errno : ENOSPC);
  }
}

// Works once: the descriptor is -1 afterwards, and a second call returns at once. An earlier
// problem is kept rather than replaced.
void RecordingFiles::WriteScreen(const std::string& cells) {
  if (screen_fd_ < 0) return;
  if (!WriteAll(screen_fd_, cells) && problem_.empty()) {
    problem_ = "could not write the host screen beside the recording: " +
               std::string(std::strerror(errno != 0 ? errno : ENOSPC));
  }
  ::close(screen_fd_);
  screen_fd_ = -1;
}

}  // namespace term
