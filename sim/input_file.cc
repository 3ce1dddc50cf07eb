/*
 * Appends a whole file to a caller's string within a byte limit, or leaves the string's contents
 * as they were and puts the reason in `error`. Both entry points open a descriptor, look at it
 * with fstat and hand it to one shared read loop. The limit counts what the string already holds.
 */
#include "sim/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "messages/printable.h"

namespace sim {
namespace {

// Closes the descriptor on every way out.
class Descriptor {
 public:
  // Takes over `fd`, which may be the -1 of a failed open. Copies are deleted because two owners
  // would close the same number twice.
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

// Reads the open `file` (its stat in `info`) as AppendFile says; `name`
// is the file's name as messages show it.
bool AppendOpenFile(int file, const struct stat& info, const std::string& name, size_t limit,
                    std::string_view what, std::string& contents, std::string& error) {
  const auto cannot_read = [&](int code) {
    error = "cannot read " + name + ": " + std::strerror(code);
    return false;
  };
  const auto too_big = [&] {
    error = name + ": more than the " + std::to_string(limit) + " bytes " + std::string(what) +
            " may have";
    return false;
  };
  const size_t before = contents.size();
  const size_t room = limit > before ? limit - before : 0;
  if (S_ISREG(info.st_mode)) {
    // Refuses by size before reserving memory. A file can still grow while it is read, so the loop
    // below counts again.
    if (static_cast<unsigned long long>(info.st_size) > room) return too_big();
    contents.reserve(before + static_cast<size_t>(info.st_size));
  }
  // Up to one byte past the room, to tell a file that fits from one that does not.
  for (;;) {
    const size_t at = contents.size();
    // With a room of 10, 11 bytes are asked for: a 10-byte file meets its end at the next read,
    // while an 11-byte one brings `want` to 0 and leaves the loop one over.
    const size_t want = std::min(kChunk, room + 1 - (at - before));
    if (want == 0) break;
    contents.resize(at + want);
    const ssize_t got = ::read(file, contents.data() + at, want);
    if (got < 0 && errno == EINTR) {
      // Drops the bytes resize added, or the retry would count them as read.
      contents.resize(at);
      continue;
    }
    if (got < 0) {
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

}  // namespace

bool AppendFile(const std::string& path, size_t limit, std::string_view what, std::string& contents,
                std::string& error) {
  const std::string name = messages::Name(path);
  const auto cannot_read = [&](int code) {
    error = "cannot read " + name + ": " + std::strerror(code);
    return false;
  };
  // open would stop at the NUL and take a different, shorter path.
  if (path.find('\0') != std::string::npos) return cannot_read(EINVAL);
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return cannot_read(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return cannot_read(errno);
  if (S_ISDIR(info.st_mode)) {
    error = name + " is a directory";
    return false;
  }
  return AppendOpenFile(file.get(), info, name, limit, what, contents, error);
}

bool AppendFileBeside(const std::string& beside, const std::string& name, size_t limit,
                      std::string_view what, std::string& contents, std::string& error) {
  const std::string shown = messages::Name(name);
  const auto refuse = [&](const std::string& why) {
    error = "cannot read " + shown + ": " + why;
    return false;
  };
  // The length 2 puts the NUL into the set; without it the literal would end at the slash.
  if (name.empty() || name.find_first_of(std::string("/\0", 2)) != std::string::npos ||
      name == "." || name == "..") {
    return refuse("not a file name of the same folder");
  }
  // The folder where the file really is: /dev/fd/N of a pipe has none.
  char* real = ::realpath(beside.c_str(), nullptr);
  if (real == nullptr) {
    return refuse(messages::Name(beside) + " is not a file in a folder (" + std::strerror(errno) +
                  ")");
  }
  std::string folder(real);
  std::free(real);
  // realpath gives an absolute path, so a slash is always found: /a/b/rec becomes /a/b/, and /rec
  // becomes /.
  folder.resize(folder.rfind('/') + 1);
  const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) return refuse(std::strerror(errno));
  // O_NONBLOCK keeps a FIFO without a writer from holding up the open. The kind is checked on the
  // open descriptor, so it is that of the very file read.
  const Descriptor file(::openat(directory.get(), name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    return refuse(errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refuse("not a regular file");
  return AppendOpenFile(file.get(), info, messages::Name(folder + name), limit, what, contents,
                        error);
}

}  // namespace sim
