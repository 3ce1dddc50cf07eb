#include "paper/pdf_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "paper/pdf_document.h"

namespace paper {
namespace {

std::string ErrorText(int error) {
  std::string text = std::strerror(error);
  if (error == EFBIG) text += " (the file size limit, ulimit -f)";
  return text;
}

// A new file beside `path`, opened for writing; -1 with errno when none can be made.
int OpenBeside(const std::string& path, std::string& part) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (int attempt = 1; attempt <= 100; ++attempt) {
    part = folder + "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) +
           ".part";
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes, int& error) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

// The new file under its name: replacing one there, or failing with EEXIST.
int Rename(const std::string& part, const std::string& path, Existing existing) {
  if (existing == Existing::kReplace) return rename(part.c_str(), path.c_str()) == 0 ? 0 : errno;
  if (renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot rename without replacing can still link.
  if (link(part.c_str(), path.c_str()) != 0) return errno;
  unlink(part.c_str());
  return 0;
}

}  // namespace

std::string WritePdfFile(const std::string& path, const std::vector<Sheet>& sheets,
                         const Paper& paper, Existing existing) {
  std::string part;
  const int fd = OpenBeside(path, part);
  if (fd < 0) return "a new file could not be made beside it: " + ErrorText(errno);
  int error = 0;
  const PdfResult pdf = WritePdf(
      sheets, paper, [&](std::span<const uint8_t> bytes) { return WriteAll(fd, bytes, error); });
  std::string why;
  if (!pdf.ok) {
    why = pdf.write_failed ? ErrorText(error) : pdf.error;
  } else if (fsync(fd) != 0 && errno != EINVAL) {
    why = ErrorText(errno);
  }
  if (close(fd) != 0 && why.empty()) why = ErrorText(errno);
  if (why.empty()) {
    if (const int renamed = Rename(part, path, existing); renamed != 0) {
      why = renamed == EEXIST ? "it exists already" : ErrorText(renamed);
    }
  }
  if (!why.empty()) unlink(part.c_str());
  return why;
}

}  // namespace paper
