/*
 * Reads a file to its end in chunks, straight into the caller's string, which grows before each
 * read and is cut back to what arrived. A size check refuses a regular file early, and the loop
 * then bounds whatever really comes. A failure after reading has begun cuts the string back to its
 * first length.
 */
#include "sim/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "messages/printable.h"

namespace sim {
namespace {

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

constexpr size_t kChunk = 64 * 1024;

}  // namespace

bool AppendFile(const std::string& path, size_t limit, std::string_view what, std::string& contents,
                std::string& error) {
  const std::string name = messages::Name(path);
  const auto cannot_read = [&](int code) {
    error = "cannot read " + name + ": " + std::strerror(code);
    return false;
  };
  const auto too_big = [&] {
    error = name + ": more than the " + std::to_string(limit) + " bytes " + std::string(what) +
            " may have";
    return false;
  };
  // c_str() would end at an embedded NUL, and open() would take a different, shorter path.
  if (path.find('\0') != std::string::npos) return cannot_read(EINVAL);
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return cannot_read(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return cannot_read(errno);
  if (S_ISDIR(info.st_mode)) {
    error = name + " is a directory";
    return false;
  }
  const size_t before = contents.size();
  const size_t room = limit > before ? limit - before : 0;
  if (S_ISREG(info.st_mode)) {
    // Checked before reserve(), so a size past the room is never allocated. The loop still counts,
    // as the file can grow after fstat().
    if (static_cast<unsigned long long>(info.st_size) > room) return too_big();
    contents.reserve(before + static_cast<size_t>(info.st_size));
  }
  // Up to one byte past the room, to tell a file that fits from one that does not.
  for (;;) {
    const size_t at = contents.size();
    // With limit 10 and 4 bytes already there, room is 6 and the loop reads at most 7; a seventh
    // byte means too big.
    const size_t want = std::min(kChunk, room + 1 - (at - before));
    if (want == 0) break;
    contents.resize(at + want);
    const ssize_t got = ::read(file.get(), contents.data() + at, want);
    if (got < 0 && errno == EINTR) {
      contents.resize(at);
      continue;
    }
    if (got < 0) {
      // Saved first, as later calls may change errno.
      const int code = errno;
      contents.resize(before);
      return cannot_read(code);
    }
    contents.resize(at + static_cast<size_t>(got));
    if (got == 0) break;
  }
  if (contents.size() - before > room) {
    contents.resize(before);
    contents.shrink_to_fit();
    return too_big();
  }
  return true;
}

}  // namespace sim
