/*
 * Draws the machine's text screen with ncurses, taking the terminal only when needed and giving it
 * back once. Present stores the view as the latest frame; one that differs from the start view, or
 * a call to Activate, runs Start, and Draw then sends the cells that differ from the shown frame.
 * Clearing the shown cells is how a resize or a wait for a larger window forces a full redraw.
 * After Stop, or a Start that finds no usable terminal, no frame is drawn any more.
 */
#include "term/curses_display.h"

// Must come before the curses header, which declares the wide-character calls used in Draw only
// with it.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "pc/cp437.h"
#include "term/glyphs.h"
#include "term/signals.h"

namespace term {
namespace {

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";

const std::array<wchar_t, 256>& Glyphs() {
  static const std::array<wchar_t, 256> glyphs = [] {
    std::array<wchar_t, 256> g{};
    for (int ch = 0; ch < 256; ++ch) {
      g[static_cast<size_t>(ch)] =
          static_cast<wchar_t>(pc::cp437::ToUnicode(static_cast<uint8_t>(ch)));
    }
    return g;
  }();
  return glyphs;
}

// A terminfo string capability, or empty when the terminal lacks it.
std::string Capability(const char* name) {
  // Null means the capability is absent, -1 that the name is no string capability.
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  // Drop padding ("$<5>"): a handler cannot wait for it anyway.
  std::string text;
  for (const char* p = value; *p != 0; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      while (*p != 0 && *p != '>') ++p;
      // An unclosed "$<" ends the text here, before the loop's own step would pass the terminator.
      if (*p == 0) break;
      continue;
    }
    text.push_back(*p);
  }
  return text;
}

bool WindowSize(int fd, int& rows, int& columns) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  columns = ws.ws_col;
  return true;
}

// DECSCUSR shapes: 1 blinking block, 3 blinking underline (the PC cursor blinks).
int ShapeOf(uint8_t start, uint8_t end) {
  const int s = start & 0x1F;
  const int e = end & 0x1F;
  return (s <= e && e - s >= 2) ? 1 : 3;
}

}  // namespace

CursesDisplay::CursesDisplay(Options options) : options_(std::move(options)) {}

CursesDisplay::~CursesDisplay() {
  Stop();
}

void CursesDisplay::SetStartView(const pc::machine::VideoView& view) {
  start_ = Frame::Of(view);
  have_start_ = true;
}

void CursesDisplay::Present(const pc::machine::VideoView& view) {
  if (stopped_) return;
  latest_ = Frame::Of(view);
  have_latest_ = true;
  if (!active_) {
    if (have_start_ && latest_ == start_) return;
    Start();
    if (!active_) return;
  }
  if (TakeResize()) {
    Resize();
    return;
  }
  Draw();
}

void CursesDisplay::Activate() {
  if (active_ || stopped_) return;
  if (!have_latest_ && have_start_) {
    latest_ = start_;
    have_latest_ = true;
  }
  Start();
  if (active_ && have_latest_) Draw();
}

void CursesDisplay::Start() {
  out_fd_ = fileno(options_.out);
  // Saved before curses changes the modes; without them no restore is armed below.
  have_modes_ = tcgetattr(out_fd_, &saved_modes_) == 0;
  SCREEN* screen = newterm(options_.term_type.empty() ? nullptr : options_.term_type.c_str(),
                           options_.out, options_.in);
  if (screen == nullptr) screen = newterm("ansi", options_.out, options_.in);
  if (screen == nullptr) {
    stopped_ = true;  // no way to draw; the program still runs
    return;
  }
  screen_ = screen;
  set_term(screen);
  active_ = true;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  int rows = options_.fixed_rows;
  int columns = options_.fixed_columns;
  if (rows > 0 && columns > 0) {
    resize_term(rows, columns);
  } else if (WindowSize(out_fd_, rows, columns)) {
    resize_term(rows, columns);
  }
  if (has_colors()) {
    start_color();
    // Sixteen foregrounds on eight backgrounds need 128 pairs, eight need 64; with fewer the
    // display stays without colours.
    const int n = (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) ? 16 : 8;
    if (COLOR_PAIRS >= n * 8) {
      colours_ = n;
      // Pair 0 is the PC's normal grey on black.
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < n; ++fg) {
          const short pair = PairFor(fg, bg);
          if (pair != 0) init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
        }
      }
    }
  }
  cursor_shape_cap_ = Capability("Ss");
  cursor_reset_cap_ = Capability("Se");
  // Built while terminfo can be asked, so that the armed restore is a plain run of bytes.
  std::string restore = Capability("sgr0") + Capability("cnorm") + Capability("rmcup");
  if (options_.mouse) restore += kMouseOff;
  restore += cursor_reset_cap_;
  if (have_modes_) ArmRestore(out_fd_, saved_modes_, restore);
  if (options_.mouse) WriteRaw(kMouseOn);
  shown_ = Frame{};
  shown_.cells.clear();
  shown_visible_ = true;
  // No real shape is -1, so the first visible cursor sends its own.
  shown_shape_ = -1;
}

short CursesDisplay::PairFor(int fg, int bg) const {
  const int n = colours_ == 16 ? 16 : 8;
  // The XOR keeps the pairs distinct and moves grey on black (7, 0) to pair 0, which init_pair
  // cannot set; black on black becomes pair 7.
  return static_cast<short>((bg * n + fg) ^ 7);
}

void CursesDisplay::WriteRaw(const std::string& bytes) {
  // Bytes still in the stream's buffer must go out before these, which bypass it.
  fflush(options_.out);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void CursesDisplay::ShowTooSmall() {
  erase();
  char text[200];
  std::snprintf(text, sizeof text,
                "%s needs a terminal of at least %d x %d; this one is %d x %d. "
                "Please make the window larger.",
                options_.program_name.c_str(), latest_.columns, latest_.rows, COLS, LINES);
  attrset(A_NORMAL);
  mvaddstr(0, 0, text);
  refresh();
}

// Holds the caller until the frame fits the window. Draw ignores the result: on a sink it goes on
// and clips the frame.
bool CursesDisplay::WaitUntilLargeEnough() {
  if (options_.fixed_rows > 0) return false;  // a sink never grows
  while (LINES < latest_.rows || COLS < latest_.columns) {
    ShowTooSmall();
    poll(nullptr, 0, 250);  // SIGWINCH ends the wait early
    if (TakeResize()) {
      int rows = 0;
      int columns = 0;
      if (WindowSize(out_fd_, rows, columns)) resize_term(rows, columns);
    }
  }
  erase();
  clearok(curscr, TRUE);
  shown_.cells.clear();
  return true;
}

void CursesDisplay::Resize() {
  if (!active_) return;
  int rows = 0;
  int columns = 0;
  if (options_.fixed_rows == 0 && WindowSize(out_fd_, rows, columns)) resize_term(rows, columns);
  erase();
  clearok(curscr, TRUE);
  shown_.cells.clear();
  Draw();
}

void CursesDisplay::Draw() {
  if (!active_ || !have_latest_) return;
  if (LINES < latest_.rows || COLS < latest_.columns) WaitUntilLargeEnough();
  const Frame& f = latest_;
  // True also after the shown cells were cleared, and then the old cells are not read.
  const bool full =
      shown_.cells.size() != f.cells.size() || shown_.mode != f.mode || shown_.columns != f.columns;
  const bool mono = f.mode == 7;
  const std::array<wchar_t, 256>& glyphs = Glyphs();
  const int rows = std::min(f.rows, LINES);
  const int columns = std::min(f.columns, COLS);
  int drawn = 0;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      // Two bytes a cell, character then attribute: row 1, column 2 of 80 is byte 164.
      const size_t i = static_cast<size_t>((row * f.columns + col) * 2);
      if (i + 1 >= f.cells.size()) break;
      const uint8_t ch = f.cells[i];
      const uint8_t attr = f.cells[i + 1];
      if (!full && shown_.cells[i] == ch && shown_.cells[i + 1] == attr) continue;
      ++drawn;
      const CellStyle style = StyleFor(attr, colours_ == 16 ? 16 : 8, mono);
      attr_t a = A_NORMAL;
      if (style.bold) a |= A_BOLD;
      if (style.blink) a |= A_BLINK;
      if (style.underline) a |= A_UNDERLINE;
      if (style.reverse) a |= A_REVERSE;
      short pair = 0;
      if (colours_ != 0) {
        pair = PairFor(style.fg, style.bg);
      } else if (!mono && ((attr >> 4) & 7) != 0) {
        a |= A_REVERSE;  // no colours: a coloured background shows as reverse video
      }
      // Wide cells take the pair as an argument of its own; the narrow path packs it into the
      // character's bits.
      if (options_.utf8) {
        const wchar_t text[2] = {glyphs[ch], 0};
        cchar_t cell;
        setcchar(&cell, text, a, pair, nullptr);
        mvadd_wch(row, col, &cell);
      } else {
        const NarrowGlyph g = NarrowGlyphFor(ch);
        const chtype c =
            g.acs ? NCURSES_ACS(g.ch) : static_cast<chtype>(static_cast<unsigned char>(g.ch));
        mvaddch(row, col, c | a | static_cast<chtype>(COLOR_PAIR(pair)));
      }
    }
  }
  last_cells_drawn_ = drawn;
  // Copied whole, so cells that were clipped count as shown too; a window that grows needs the
  // full redraw of Resize.
  shown_ = f;
  const bool visible = f.cursor_visible && f.cursor_row < rows && f.cursor_col < columns;
  if (visible) move(f.cursor_row, f.cursor_col);
  if (visible != shown_visible_) {
    curs_set(visible ? 1 : 0);
    shown_visible_ = visible;
  }
  // With the cursor hidden, refresh may leave it wherever drawing ended.
  leaveok(stdscr, visible ? FALSE : TRUE);
  refresh();
  if (visible && !cursor_shape_cap_.empty()) {
    const int shape = ShapeOf(f.cursor_start, f.cursor_end);
    if (shape != shown_shape_) {
      shown_shape_ = shape;
      // Sent past curses, after its refresh, and only when the shape changes.
      WriteRaw(tiparm(cursor_shape_cap_.c_str(), shape));
    }
  }
}

void CursesDisplay::Bell() {
  // Calling beep needs a screen; before Start and after Stop the byte goes straight to the output.
  if (active_) {
    beep();
    refresh();
    return;
  }
  const int fd = options_.out != nullptr ? fileno(options_.out) : STDOUT_FILENO;
  const char bell = '\a';
  if (write(fd, &bell, 1) < 0) {
    // nothing to do: the bell is only a hint
  }
}

void CursesDisplay::Stop() {
  if (stopped_) return;
  // Set even when the terminal was never taken, so that a later Present cannot take it.
  stopped_ = true;
  if (!active_) return;
  active_ = false;
  // Disarmed first, as the steps below do the same work by hand.
  DisarmRestore();
  if (options_.mouse) WriteRaw(kMouseOff);
  if (!cursor_reset_cap_.empty()) WriteRaw(cursor_reset_cap_);
  curs_set(1);
  endwin();
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  fflush(options_.out);
}

}  // namespace term
