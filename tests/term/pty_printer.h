// A pseudo-terminal that stands in for a printer on a serial line: raw, so
// that bytes pass unchanged, with XON/XOFF flow control, so that the test on
// the master side can read what was printed and hold the line with XOFF.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace term_test {

class PtyPrinter {
 public:
  PtyPrinter() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    path_ = ptsname(master_);
    // Kept open, so that the modes stay while the printer opens and closes.
    terminal_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
    termios modes{};
    if (terminal_ < 0 || tcgetattr(terminal_, &modes) != 0) return;
    cfmakeraw(&modes);
    modes.c_iflag |= IXON;
    ok_ = tcsetattr(terminal_, TCSANOW, &modes) == 0;
  }
  ~PtyPrinter() {
    if (terminal_ >= 0) close(terminal_);
    if (master_ >= 0) close(master_);
  }
  PtyPrinter(const PtyPrinter&) = delete;
  PtyPrinter& operator=(const PtyPrinter&) = delete;

  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }  // for the printer setting
  int master() const { return master_; }
  // The far end sends XOFF: the terminal takes no more output.
  bool Hold() const { return write(master_, "\x13", 1) == 1; }

 private:
  int master_ = -1;
  int terminal_ = -1;
  std::string path_;
  bool ok_ = false;
};

}  // namespace term_test
