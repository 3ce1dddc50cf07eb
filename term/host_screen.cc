/*
 * Builds the 80 x 25 character and attribute cells, with a cursor, that stand for what the
 * terminal showed. LoadHostScreen picks tmux, the console's vcsa device, a raw file or a blank
 * screen, and gives back the blank one whenever the chosen source fails. For tmux, the captured
 * text runs through ParseTmuxCapture, which decodes UTF-8 and hands colour sequences to ApplySgr.
 * That updates a Pen, whose attribute is stamped on each cell written afterwards. Colours beyond
 * the basic sixteen are reduced to the PC's palette by NearestPcColour.
 */
#include "term/host_screen.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "pc/cp437.h"
#include "term/glyphs.h"

extern char** environ;

namespace term {
namespace {

// 80 * 25 * 2 = 4000 bytes, two for each cell.
constexpr size_t kCellBytes = static_cast<size_t>(kHostColumns * kHostRows * 2);

// The PC's 16 text colours as a VGA shows them.
// clang-format off
constexpr std::array<std::array<int, 3>, 16> kPcPalette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};
// clang-format on

// The RGB of an xterm 256-colour index from 16 up.
std::array<int, 3> Xterm256(int index) {
  // Indices 232 to 255 are a grey ramp in steps of 10, from 8 up to 238.
  if (index >= 232) {
    const int v = 8 + (index - 232) * 10;
    return {v, v, v};
  }
  // The rest is a 6 x 6 x 6 cube with red as the slowest digit. Index 208 gives i = 192, digits 5,
  // 2 and 0, and so the colour (255, 135, 0).
  const int i = index - 16;
  constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
  return {kLevels[static_cast<size_t>(i / 36)], kLevels[static_cast<size_t>(i / 6 % 6)],
          kLevels[static_cast<size_t>(i % 6)]};
}

// A colour given in the ANSI numbering 0..255 as a PC colour.
int PcFromAnsi(int index) {
  if (index < 16) return AnsiColour(index);  // the swap is its own inverse
  // Index 208, for example, becomes (255, 135, 0), whose nearest PC colour is 12, light red.
  const std::array<int, 3> rgb = Xterm256(index);
  return NearestPcColour(rgb[0], rgb[1], rgb[2]);
}

// The attributes in force at one point of the capture. Colours are held as PC numbers, and the
// defaults make attribute 07h. Bold and reverse stay separate flags until Attr combines them, so
// that each can be switched off again without losing the colour.
struct Pen {
  int fg = 7;
  int bg = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  uint8_t Attr() const {
    int f = fg;
    int b = bg;
    // The swap comes before the bold step, so bold brightens the colour that ends up in front.
    // Foreground 4 on background 1 with bold and reverse becomes 9 on 4, attribute 49h.
    if (reverse) std::swap(f, b);
    if (bold && f < 8) f += 8;
    // The background has three bits, since bit 7 is blink; a bright colour moved there by reverse
    // loses its brightness, as 12 becomes 4.
    return static_cast<uint8_t>((f & 0x0F) | ((b & 0x07) << 4) | (blink ? 0x80 : 0));
  }
};

// Applies the parameters of one SGR sequence from left to right. They are first collected as
// numbers, at most 16 with the rest dropped, because an extended colour has to look ahead at its
// operands.
void ApplySgr(std::string_view params, Pen& pen) {
  std::array<int, 16> v{};
  size_t count = 0;
  // -1 means no digit seen yet; such an empty parameter counts as 0.
  int current = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      current = (current < 0 ? 0 : current) * 10 + (c - '0');
      // The cap keeps a long run of digits from overflowing the int.
      if (current > 100000) current = 100000;
    } else if (c == ';' || c == ':') {
      if (count < v.size()) v[count++] = current < 0 ? 0 : current;
      current = -1;
    }
  }
  // The last parameter has no separator after it. With empty params this stores a single 0, which
  // is how a bare ESC [ m resets the pen.
  if (count < v.size()) v[count++] = current < 0 ? 0 : current;
  for (size_t i = 0; i < count; ++i) {
    const int p = v[i];
    if (p == 0) {
      pen = Pen{};
    } else if (p == 1) {
      pen.bold = true;
    } else if (p == 5 || p == 6) {
      pen.blink = true;
    } else if (p == 7) {
      pen.reverse = true;
    } else if (p == 22) {
      pen.bold = false;
    } else if (p == 25) {
      pen.blink = false;
    } else if (p == 27) {
      pen.reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen.fg = AnsiColour(p - 30);
    } else if (p == 39) {
      pen.fg = 7;
    } else if (p >= 40 && p <= 47) {
      pen.bg = AnsiColour(p - 40);
    } else if (p == 49) {
      pen.bg = 0;
    } else if (p >= 90 && p <= 97) {
      pen.fg = AnsiColour(p - 90) + 8;
    } else if (p >= 100 && p <= 107) {
      // A background keeps only colours 0 to 7, so the bright ones fall back to their dark
      // counterparts.
      pen.bg = AnsiColour(p - 100) & 7;
    } else if ((p == 38 || p == 48) && i + 1 < count) {
      // Stays -1 when the form is unknown or its operands are missing, and the pen's colour is
      // then left alone.
      int colour = -1;
      if (v[i + 1] == 5 && i + 2 < count) {
        colour = PcFromAnsi(std::clamp(v[i + 2], 0, 255));
        // Steps over the operands so that they are not taken for codes of their own: in 38;5;208;1
        // the 5 would otherwise turn on blink. The loop goes on at the 1.
        i += 2;
      } else if (v[i + 1] == 2 && i + 4 < count) {
        colour = NearestPcColour(v[i + 2], v[i + 3], v[i + 4]);
        i += 4;
      } else {
        i += 1;
      }
      if (colour >= 0) {
        if (p == 38) {
          pen.fg = colour;
        } else {
          pen.bg = colour & 7;
        }
      }
    }
  }
}

std::optional<std::string> ReadFile(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(limit, '\0');
  in.read(data.data(), static_cast<std::streamsize>(limit));
  // A file shorter than the limit makes read fail at its end, but gcount still tells how much
  // arrived.
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

// Runs a program without a shell and returns what it printed, if it exited 0.
std::optional<std::string> Capture(std::vector<std::string> args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copy, so the child keeps standard output while both original
  // pipe ends close.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The loop below ends when the pipe does, which needs this write end closed as well as the
  // child's.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  std::array<char, 4096> buffer{};
  for (;;) {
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
  int status = 0;
  // Reaps the child so that it does not stay a zombie; a signal that interrupts the wait only
  // restarts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// The text is required but the cursor is not: if the second call fails or prints something other
// than two numbers, the cursor stays at the top left.
std::optional<HostScreen> FromTmux() {
  const char* pane = std::getenv("TMUX_PANE");
  std::vector<std::string> capture = {"tmux", "capture-pane", "-p", "-e"};
  std::vector<std::string> cursor = {"tmux", "display-message", "-p"};
  if (pane != nullptr && *pane != 0) {
    capture.insert(capture.end(), {"-t", pane});
    cursor.insert(cursor.end(), {"-t", pane});
  }
  cursor.push_back("#{cursor_x} #{cursor_y}");
  const std::optional<std::string> text = Capture(capture);
  if (!text) return std::nullopt;
  HostScreen screen;
  screen.cells = ParseTmuxCapture(*text);
  screen.source = "tmux";
  if (const std::optional<std::string> at = Capture(cursor)) {
    std::istringstream in(*at);
    int x = 0;
    int y = 0;
    if (in >> x >> y) {
      // Only the pane's top left 80 x 25 cells are kept, so a cursor at (100, 40) is pulled to the
      // edge at (79, 24).
      screen.cursor_col = std::clamp(x, 0, kHostColumns - 1);
      screen.cursor_row = std::clamp(y, 0, kHostRows - 1);
    }
  }
  return screen;
}

// The vcsa device of the Linux console `fd` is on (tty1 -> /dev/vcsa1).
std::optional<std::string> VcsaPath(int fd) {
  struct stat st {};
  // Major 4 is Linux's terminal driver. Minors 1 to 63 are virtual consoles; 0 is the current
  // console and 64 up are serial lines, neither of which names one vcsa device.
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || major(st.st_rdev) != 4) return std::nullopt;
  const unsigned minor_number = minor(st.st_rdev);
  if (minor_number == 0 || minor_number >= 64) return std::nullopt;
  return "/dev/vcsa" + std::to_string(minor_number);
}

}  // namespace

// Also the starting grid for ParseTmuxCapture and ParseVcsa, which overwrite only the cells they
// have data for.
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

// Compares weighted squared distances, with green counting most and blue least. Pure blue (0, 0,
// 255) is 85 * 85 * 2 = 14450 away from colour 1 and 50575 from colour 9, so it becomes 1. On a
// tie the lower number wins.
int NearestPcColour(int red, int green, int blue) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < 16; ++i) {
    const auto& p = kPcPalette[static_cast<size_t>(i)];
    const long dr = red - p[0];
    const long dg = green - p[1];
    const long db = blue - p[2];
    const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
    if (best_distance < 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// Walks the capture once, with the pen carried over from line to line. Each turn of the loop
// handles a newline, an escape sequence or one character, and moves `i` forward by at least one
// byte.
std::vector<uint8_t> ParseTmuxCapture(std::string_view capture) {
  std::vector<uint8_t> cells = BlankHostScreen().cells;
  Pen pen;
  int row = 0;
  int col = 0;
  size_t i = 0;
  while (i < capture.size() && row < kHostRows) {
    const uint8_t c = static_cast<uint8_t>(capture[i]);
    if (c == '\n') {
      ++row;
      col = 0;
      ++i;
      continue;
    }
    if (c == 0x1B) {
      // ESC [ params final: only SGR ('m') matters; other sequences are dropped.
      if (i + 1 < capture.size() && capture[i + 1] == '[') {
        size_t j = i + 2;
        // Bytes 20h to 3Fh are parameters and intermediates; the first byte outside that range is
        // the final one.
        while (j < capture.size() && static_cast<uint8_t>(capture[j]) >= 0x20 &&
               static_cast<uint8_t>(capture[j]) <= 0x3F) {
          ++j;
        }
        if (j < capture.size() && capture[j] == 'm')
          ApplySgr(capture.substr(i + 2, j - i - 2), pen);
        // Skips the final byte too. If the capture ends inside the sequence, this goes past the
        // end and stops the outer loop.
        i = j + 1;
      } else if (i + 1 < capture.size() && capture[i + 1] == ']') {
        // OSC (hyperlinks): up to BEL or ESC backslash.
        size_t j = i + 2;
        while (j < capture.size() && capture[j] != '\a' &&
               !(capture[j] == 0x1B && j + 1 < capture.size() && capture[j + 1] == '\\')) {
          ++j;
        }
        // BEL is one byte and ESC backslash two. An unterminated sequence swallows the rest of the
        // capture.
        i = j < capture.size() && capture[j] == '\a' ? j + 1 : j + 2;
      } else {
        i += 2;
      }
      continue;
    }
    // One character, UTF-8.
    char32_t cp = c;
    size_t length = 1;
    // The lead byte gives the length and the top bits. For C3 A9 that is 2 bytes and the value 3;
    // the loop below makes it (3 << 6) | 29h = E9h.
    if (c >= 0xC0 && c < 0xE0) {
      length = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c < 0xF0) {
      length = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c < 0xF8) {
      length = 4;
      cp = c & 0x07;
    } else if (c >= 0x80) {
      cp = U'?';  // a stray continuation byte
    }
    // A character cut off by the end of the capture is invalid from the start, so the loop below
    // does not read past the end.
    bool valid = i + length <= capture.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const uint8_t b = static_cast<uint8_t>(capture[i + k]);
      if ((b & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!valid) {
      // Only the lead byte is given up, and decoding resumes right after it: C3 41 yields '?' and
      // then 'A'.
      length = 1;
      cp = U'?';
    }
    // Moves on before the control code check, since its continue would otherwise meet the same
    // byte again.
    i += length;
    if (c < 0x20) continue;  // other control codes take no cell
    uint8_t ch = '?';
    if (const std::optional<uint8_t> b = pc::cp437::FromUnicode(cp)) ch = *b;
    if (cp == U' ') ch = ' ';
    // The column keeps counting past 80, so the rest of a long line is dropped instead of wrapping
    // into the next row.
    if (col < kHostColumns) {
      const size_t at = static_cast<size_t>((row * kHostColumns + col) * 2);
      cells[at] = ch;
      cells[at + 1] = pen.Attr();
    }
    ++col;
  }
  return cells;
}

bool ParseVcsa(std::string_view bytes, HostScreen& screen) {
  if (bytes.size() < 4) return false;
  const int rows = static_cast<uint8_t>(bytes[0]);
  const int columns = static_cast<uint8_t>(bytes[1]);
  // A short read is refused before `screen` is touched; bytes beyond the described cells are
  // ignored.
  if (bytes.size() < 4 + static_cast<size_t>(rows * columns * 2)) return false;
  screen = BlankHostScreen();
  for (int r = 0; r < std::min(rows, kHostRows); ++r) {
    for (int c = 0; c < std::min(columns, kHostColumns); ++c) {
      // The source row is as long as the console is wide, the target row has 80 cells. With 132
      // columns, row 1 is read from byte 4 + 264 = 268 and written at byte 160.
      const size_t from = 4 + static_cast<size_t>((r * columns + c) * 2);
      const size_t to = static_cast<size_t>((r * kHostColumns + c) * 2);
      screen.cells[to] = static_cast<uint8_t>(bytes[from]);
      screen.cells[to + 1] = static_cast<uint8_t>(bytes[from + 1]);
    }
  }
  // A cursor beyond the copied part moves to the nearest edge: column 100 of a wide console
  // becomes 79.
  screen.cursor_col = std::clamp<int>(static_cast<uint8_t>(bytes[2]), 0, kHostColumns - 1);
  screen.cursor_row = std::clamp<int>(static_cast<uint8_t>(bytes[3]), 0, kHostRows - 1);
  screen.source = "vcsa";
  return true;
}

bool ParseScreenFile(std::string_view bytes, HostScreen& screen) {
  // The size is the only check on the format: 4000 bytes of cells, or 4002 with the cursor.
  if (bytes.size() != kCellBytes && bytes.size() != kCellBytes + 2) return false;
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

// Gives no sign of failure other than the result's source, which reads "blank" even if the setting
// named something else.
HostScreen LoadHostScreen(const Settings& settings, int tty_fd) {
  HostScreenSource source = settings.host_screen;
  if (source == HostScreenSource::kAuto) {
    const char* tmux = std::getenv("TMUX");
    if (tmux != nullptr && *tmux != 0) {
      source = HostScreenSource::kTmux;
    } else if (VcsaPath(tty_fd)) {
      source = HostScreenSource::kVcsa;
    } else {
      source = HostScreenSource::kBlank;
    }
  }
  switch (source) {
    case HostScreenSource::kTmux:
      if (std::optional<HostScreen> s = FromTmux()) return *s;
      break;
    case HostScreenSource::kVcsa:
      if (const std::optional<std::string> path = VcsaPath(tty_fd)) {
        HostScreen s;
        // Room for 256 x 256 cells and the header, more than one-byte counts of rows and columns
        // can ask for.
        if (const auto data = ReadFile(*path, 4 + 256 * 256 * 2); data && ParseVcsa(*data, s)) {
          return s;
        }
      }
      break;
    case HostScreenSource::kFile: {
      HostScreen s;
      // Asks for 4003 bytes, one above the largest valid size, so that ParseScreenFile can tell an
      // overlong file and refuse it.
      if (const auto data = ReadFile(settings.host_screen_file, kCellBytes + 3);
          data && ParseScreenFile(*data, s)) {
        return s;
      }
      break;
    }
    case HostScreenSource::kAuto:
    case HostScreenSource::kBlank:
      break;
  }
  // Reached when blank was chosen and when a source failed in its case above.
  return BlankHostScreen();
}

}  // namespace term
