/*
 * Fetches what the terminal showed before the program started and reduces it to 80 x 25 character
 * and attribute pairs with a cursor. LoadHostScreen settles on a source, a reader brings in its
 * raw output (a tmux child process, the console's vcsa device or a plain file), and the parser for
 * that format fills a HostScreen. The tmux path also keeps the whole pane and the origin of the
 * PC's region on it. Readers and parsers report failure by an empty optional or false, and
 * LoadHostScreen turns that into a blank screen with a note or an error.
 */
#include "term/host/host_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "messages/printable.h"
#include "pc/cp437.h"

extern char** environ;

namespace term {
namespace {

// 80 * 25 * 2 = 4000 bytes: each cell is a character byte followed by its attribute byte.
constexpr size_t kCellBytes = static_cast<size_t>(kHostColumns * kHostRows * 2);
constexpr auto kCaptureTimeout = std::chrono::seconds(2);

// At most `limit` bytes of a file; nothing (and errno set) when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path, size_t limit) {
  // O_NONBLOCK keeps the open from hanging when the path is a FIFO that has no writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string data(limit, '\0');
  size_t have = 0;
  // One read may return less than was asked for, so reading goes on until the limit or the end of
  // the file.
  while (have < limit) {
    const ssize_t n = read(fd, data.data() + have, limit - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, and LoadHostScreen puts the read's errno into its message.
      const int error = errno;
      close(fd);
      errno = error;
      return std::nullopt;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  data.resize(have);
  return data;
}

// Runs a program without a shell and returns what it printed, if it exited 0.
std::optional<std::string> Capture(std::vector<std::string> args) {
  int fds[2];
  // Both ends close on exec, so the child keeps only the copy that dup2 puts on its standard
  // output.
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  // The pointers lead into args, which is taken by value and so outlives the spawn call.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held the write end, the pipe would not reach its end after the child exits.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  // A tmux that does not answer in time is given up, not waited for.
  const auto deadline = std::chrono::steady_clock::now() + kCaptureTimeout;
  std::string out;
  std::array<char, 4096> buffer{};
  bool in_time = true;
  for (;;) {
    // Worked out anew on each turn, so the two seconds cover the whole output and not each read.
    // Less than a millisecond left truncates to 0 and counts as too late; a negative timeout would
    // make poll wait without limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
      in_time = false;
      break;
    }
    const ssize_t n = read(fds[0], buffer.data(), buffer.size());
    if (n > 0) {
      out.append(buffer.data(), static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fds[0]);
  // The kill comes before waitpid, which would otherwise wait for a child that is still running.
  // The pid still belongs to that child, as it has not been reaped yet.
  if (!in_time) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!in_time || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// Asks tmux for the layout and then for the text, and needs both. The whole pane is parsed first
// and the PC's region is cut from it afterwards. In a 200 x 50 pane with the cursor at (100, 40)
// the origin is (21, 16), and the cursor lands at (79, 24) on the PC's screen.
std::optional<HostScreen> FromTmux() {
  const char* pane = std::getenv("TMUX_PANE");
  std::vector<std::string> capture = {"tmux", "capture-pane", "-p", "-e", "-N"};
  std::vector<std::string> layout = {"tmux", "display-message", "-p"};
  // TMUX_PANE names the pane this program runs in; without a target tmux picks one itself.
  if (pane != nullptr && *pane != 0) {
    capture.insert(capture.end(), {"-t", pane});
    layout.insert(layout.end(), {"-t", pane});
  }
  layout.push_back("#{cursor_x} #{cursor_y} #{pane_width} #{pane_height}");
  const std::optional<std::string> at = Capture(layout);
  const std::optional<std::string> text = Capture(capture);
  if (!text || !at) return std::nullopt;
  int x = 0;
  int y = 0;
  int width = kHostColumns;
  int height = kHostRows;
  if (std::sscanf(at->c_str(), "%d %d %d %d", &x, &y, &width, &height) != 4) return std::nullopt;
  // Bounds the pane to between one cell and a million, whatever numbers were printed.
  width = std::clamp(width, 1, 1000);
  height = std::clamp(height, 1, 1000);
  HostScreen screen;
  screen.source = "tmux";
  screen.pane = ParseTmuxPane(*text, width, height);
  RegionAroundCursor(width, height, x, y, screen.origin_col, screen.origin_row);
  screen.cells = PcCellsOf(screen.pane, screen.origin_col, screen.origin_row);
  // The cursor can stand just past the last column: x = 80 in an 80-column pane has origin 0 and
  // becomes column 79.
  screen.cursor_col = std::clamp(x - screen.origin_col, 0, kHostColumns - 1);
  screen.cursor_row = std::clamp(y - screen.origin_row, 0, kHostRows - 1);
  return screen;
}

// The vcsa device of the Linux console `fd` is on (tty1 -> /dev/vcsa1).
std::optional<std::string> VcsaPath(int fd) {
  // On Linux, character devices of major 4 are terminals: minors 1 to 63 are the virtual consoles,
  // 0 stands for the current one, and serial lines start at 64.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || major(st.st_rdev) != 4) return std::nullopt;
  const unsigned minor_number = minor(st.st_rdev);
  if (minor_number == 0 || minor_number >= 64) return std::nullopt;
  return "/dev/vcsa" + std::to_string(minor_number);
}

}  // namespace

HostScreen BlankHostScreen() {
  HostScreen s;
  s.cells.resize(kCellBytes);
  for (size_t i = 0; i < kCellBytes; i += 2) {
    s.cells[i] = ' ';
    s.cells[i + 1] = 0x07;
  }
  s.source = "blank";
  return s;
}

std::vector<uint8_t> ParseTmuxCapture(std::string_view capture) {
  return PcCellsOf(ParseTmuxPane(capture, kHostColumns, kHostRows), 0, 0);
}

void RegionAroundCursor(int columns, int rows, int cursor_col, int cursor_row, int& origin_col,
                        int& origin_row) {
  // The inner max keeps the upper bound from falling below 0, which clamp does not allow: 60
  // columns give 60 - 80 = -20, raised to 0. With 200 columns and the cursor at 100 the origin is
  // 100 - 79 = 21.
  origin_col = std::clamp(cursor_col - (kHostColumns - 1), 0, std::max(0, columns - kHostColumns));
  origin_row = std::clamp(cursor_row - (kHostRows - 1), 0, std::max(0, rows - kHostRows));
}

// Leaves `screen` untouched when it returns false.
bool ParseVcsa(std::string_view bytes, HostScreen& screen) {
  if (bytes.size() < 4) return false;
  // The casts matter where char is signed: a count of 200 would otherwise turn negative.
  const int rows = static_cast<uint8_t>(bytes[0]);
  const int columns = static_cast<uint8_t>(bytes[1]);
  if (bytes.size() < 4 + static_cast<size_t>(rows * columns * 2)) return false;
  // Starting from blank leaves spaces wherever the console is smaller than 80 x 25.
  screen = BlankHostScreen();
  for (int r = 0; r < std::min(rows, kHostRows); ++r) {
    for (int c = 0; c < std::min(columns, kHostColumns); ++c) {
      // The two grids have different row lengths. On a console of 100 columns, row 1 starts at
      // byte 4 + 200 = 204 but goes to byte 160.
      const size_t from = 4 + static_cast<size_t>((r * columns + c) * 2);
      const size_t to = static_cast<size_t>((r * kHostColumns + c) * 2);
      screen.cells[to] = static_cast<uint8_t>(bytes[from]);
      screen.cells[to + 1] = static_cast<uint8_t>(bytes[from + 1]);
    }
  }
  screen.cursor_col = std::clamp<int>(static_cast<uint8_t>(bytes[2]), 0, kHostColumns - 1);
  screen.cursor_row = std::clamp<int>(static_cast<uint8_t>(bytes[3]), 0, kHostRows - 1);
  screen.source = "vcsa";
  return true;
}

bool ParseScreenFile(std::string_view bytes, HostScreen& screen) {
  if (bytes.size() != kCellBytes && bytes.size() != kCellBytes + 2) return false;
  // Resets the cursor too, so a file of just 4000 bytes leaves it at the top left.
  screen = HostScreen{};
  screen.cells.assign(bytes.begin(), bytes.begin() + kCellBytes);
  if (bytes.size() == kCellBytes + 2) {
    screen.cursor_col =
        std::clamp<int>(static_cast<uint8_t>(bytes[kCellBytes]), 0, kHostColumns - 1);
    screen.cursor_row =
        std::clamp<int>(static_cast<uint8_t>(bytes[kCellBytes + 1]), 0, kHostRows - 1);
  }
  screen.source = "file";
  return true;
}

// Each source that succeeds returns at once from its case; whatever fails breaks out of the switch
// and ends with the blank screen below.
HostScreenLoad LoadHostScreen(const Settings& settings, int tty_fd) {
  HostScreenLoad load;
  HostScreenSource source = settings.host_screen;
  const bool automatic = source == HostScreenSource::kAuto;
  const char* tmux = std::getenv("TMUX");
  const bool in_tmux = tmux != nullptr && *tmux != 0;
  if (automatic) {
    if (in_tmux) {
      source = HostScreenSource::kTmux;
    } else if (VcsaPath(tty_fd)) {
      source = HostScreenSource::kVcsa;
    } else {
      source = HostScreenSource::kBlank;
    }
  }
  switch (source) {
    case HostScreenSource::kTmux:
      if (std::optional<HostScreen> s = FromTmux()) {
        load.screen = *s;
        return load;
      }
      load.note = in_tmux ? "tmux did not show its pane" : "this is not a tmux pane";
      break;
    case HostScreenSource::kVcsa: {
      const std::optional<std::string> path = VcsaPath(tty_fd);
      if (!path) {
        load.note = "vcsa: the terminal is not a Linux console";
        break;
      }
      HostScreen s;
      // The limit of 131076 bytes is above the 130054 that a header with two one-byte counts can
      // describe (4 + 255 * 255 * 2).
      if (const auto data = ReadFile(*path, 4 + 256 * 256 * 2); data && ParseVcsa(*data, s)) {
        load.screen = s;
        return load;
      }
      load.note = "vcsa: " + *path + " could not be read";
      break;
    }
    case HostScreenSource::kFile: {
      const std::string& file = settings.host_screen_file;
      // One byte more than the largest valid size, so that a file that is too long shows up as
      // 4003 bytes instead of passing as 4002.
      const std::optional<std::string> data = ReadFile(file, kCellBytes + 3);
      HostScreen s;
      if (!data) {
        load.error = "no screen file " + messages::Printable(file) + ": " + std::strerror(errno) +
                     " (the setting is auto, tmux, vcsa, blank or the path of a screen file)";
      } else if (!ParseScreenFile(*data, s)) {
        load.error =
            messages::Printable(file) + " is not a screen file: it has " +
            (data->size() > kCellBytes + 2 ? "more than 4002" : std::to_string(data->size())) +
            " bytes, not 4000 (or 4002 with the cursor)";
      } else {
        load.screen = s;
        return load;
      }
      break;
    }
    // Auto was replaced by a definite source above, so only blank arrives here.
    case HostScreenSource::kAuto:
    case HostScreenSource::kBlank:
      break;
  }
  // Nobody asked for the source that auto tried, so its failure is not reported. An error cannot
  // be pending here, because auto does not choose a file.
  if (automatic) load.note.clear();
  load.screen = BlankHostScreen();
  return load;
}

}  // namespace term
