/*
 * Draws the PC's text screen on a terminal through ncurses and gives the terminal back at the end.
 * Present stores each frame in latest_ and takes the terminal through Start once a frame differs
 * from the starting one; Draw then composes a grid of cells as large as the terminal, compares it
 * with shown_ and sends the differences. Clearing shown_ is how the other methods ask for a full
 * redraw. Some sequences bypass ncurses through WriteRaw, so their order relative to refresh() and
 * endwin() matters. Finish sets stopped_, after which no frame takes the terminal again.
 */
#include "term/curses_display.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "pc/cp437.h"
#include "term/glyphs.h"
#include "term/signals.h"

namespace term {
namespace {

// Mode 1000 reports buttons, 1003 adds all motion, and 1006 selects the SGR form of the reports.
// kMouseOff must undo each mode set here.
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";

// The character each byte shows: its code page 437 glyph where the locale
// can show it (always in UTF-8; in a single-byte locale the glyphs its
// character set has, such as the Latin-1 letters), else 0: a stand-in.
std::array<wchar_t, 256> GlyphsOfLocale(bool utf8) {
  std::array<wchar_t, 256> glyphs{};
  for (int ch = 0; ch < 256; ++ch) {
    const wchar_t wide = static_cast<wchar_t>(pc::cp437::ToUnicode(static_cast<uint8_t>(ch)));
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    // Outside UTF-8 a glyph counts only if it encodes to exactly one byte; control codes and DEL
    // are refused because printing them would act on the terminal. wcrtomb follows the C locale,
    // so that must be set before this runs.
    if (utf8 || (wide >= 0x20 && wide != 0x7F && std::wcrtomb(bytes, wide, &state) == 1)) {
      glyphs[static_cast<size_t>(ch)] = wide;
    }
  }
  return glyphs;
}

// A terminfo string capability, or empty when the terminal lacks it.
std::string Capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  // tigetstr gives null for a capability the terminal lacks and -1 for a name that is not a string
  // capability; neither may be dereferenced.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  // Drop padding ("$<5>"): a handler cannot wait for it anyway.
  std::string text;
  for (const char* p = value; *p != 0; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      while (*p != 0 && *p != '>') ++p;
      // An unclosed "$<" has run to the terminating zero. Leaving here keeps the outer loop's ++p
      // from stepping past it.
      if (*p == 0) break;
      continue;
    }
    text.push_back(*p);
  }
  return text;
}

bool WindowSize(int fd, int& rows, int& columns) {
  winsize ws{};
  // Some terminals report 0 x 0 when they do not know their size. That counts as failure, and rows
  // and columns keep the caller's values.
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

// The wide characters of a host cell's UTF-8 text (its character and any
// combining marks), at most `limit` of them.
size_t WideText(const std::string& text, wchar_t* out, size_t limit) {
  size_t n = 0;
  for (size_t i = 0, length = 1; i < text.size() && n < limit; i += length) {
    // CodePointAt sets `length` to the bytes it used, and the loop steps by that, so i stays on
    // the start of a character.
    out[n++] = static_cast<wchar_t>(CodePointAt(text, i, length));
  }
  return n;
}

}  // namespace

CursesDisplay::CursesDisplay(Options options) : options_(std::move(options)) {}

CursesDisplay::~CursesDisplay() {
  Stop();
}

void CursesDisplay::SetStartView(const pc::machine::VideoView& view) {
  start_ = Frame::Of(view);
  have_start_ = true;
  // The first Draw thus measures what changed against the starting screen and not against an empty
  // frame.
  followed_ = start_;
}

void CursesDisplay::Present(const pc::machine::VideoView& view) {
  if (stopped_) return;
  latest_ = Frame::Of(view);
  have_latest_ = true;
  if (!active_) {
    // latest_ is already stored at this point, so a later Activate can still show this frame
    // although the terminal was not taken for it.
    if (have_start_ && latest_ == start_) return;
    Start();
    if (!active_) return;
  }
  // TakeResize is asked before the test for an unchanged frame: a new window size needs a redraw
  // even when the program's screen stands still. Resize draws latest_ itself, so nothing is left
  // to do after it.
  if (TakeResize()) {
    Resize();
    return;
  }
  // A program that polls shows the same frame again and again.
  if (!shown_.empty() && latest_ == followed_) return;
  Draw();
}

void CursesDisplay::Activate() {
  if (active_ || stopped_) return;
  // The program may wait for input before it has presented anything; the starting screen then
  // stands in for its frame.
  if (!have_latest_ && have_start_) {
    latest_ = start_;
    have_latest_ = true;
  }
  Start();
  if (active_ && have_latest_) Draw();
}

void CursesDisplay::Start() {
  out_fd_ = fileno(options_.out);
  // The modes must be read before newterm, which changes them. When `out` is not a terminal this
  // fails, and no restore is armed below.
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
  glyphs_ = GlyphsOfLocale(options_.utf8);
  // Raw mode hands Ctrl-C, Ctrl-Z and the like over as input instead of letting the terminal
  // driver turn them into signals; nonl keeps Enter a carriage return.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  int rows = options_.fixed_rows;
  int columns = options_.fixed_columns;
  if (rows > 0 && columns > 0) {
    // A fixed size, or the window's own, replaces whatever size ncurses worked out for itself, so
    // LINES and COLS match what is really drawn on.
    resize_term(rows, columns);
  } else if (WindowSize(out_fd_, rows, columns)) {
    resize_term(rows, columns);
  }
  if (has_colors()) {
    start_color();
    // The terminal's own colours show the PC's grey on black (pair 0) and
    // its black background; the host's cells may ask for them too.
    use_default_colors();
    // Each foreground needs a pair with each of 8 backgrounds: 128 pairs for 16 colours, 64 for 8.
    // With fewer pairs than that colours_ stays 0 and DrawCell falls back to attributes.
    const int n = (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) ? 16 : 8;
    if (COLOR_PAIRS >= n * 8) {
      colours_ = n;
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < n; ++fg) {
          const short pair = PairFor(fg, bg);
          // Pair 0 cannot be set with init_pair; it already means the terminal's default colours,
          // which PairFor gives to grey on black.
          if (pair != 0) {
            init_pair(pair, static_cast<short>(fg), static_cast<short>(bg == 0 ? -1 : bg));
          }
        }
      }
      // Pairs below this number belong to the PC's colours; HostPair hands out the rest one by
      // one.
      next_host_pair_ = n * 8;
    }
  }
  alternate_screen_ = !Capability("smcup").empty();
  cursor_shape_cap_ = Capability("Ss");
  cursor_reset_cap_ = Capability("Se");
  // The string is built now, while terminfo can be asked, so that ArmRestore receives finished
  // bytes. It is armed before mouse reports are switched on, so that they are covered from the
  // start.
  std::string restore = Capability("sgr0") + Capability("cnorm") + Capability("rmcup");
  if (options_.mouse) restore += kMouseOff;
  restore += cursor_reset_cap_;
  if (have_modes_) ArmRestore(out_fd_, saved_modes_, restore);
  if (options_.mouse) WriteRaw(kMouseOn);
  shown_.clear();
  shown_visible_ = true;
  // No real shape is -1, so the first visible cursor has its shape sent.
  shown_shape_ = -1;
  PlaceWindow();
}

short CursesDisplay::PairFor(int fg, int bg) const {
  const int n = colours_ == 16 ? 16 : 8;
  // The XOR swaps numbers within each group of eight, so every pair stays distinct and grey on
  // black lands on 0: (0 * 8 + 7) ^ 7 = 0. Black on black takes the freed number 7, and with 8
  // colours black on background 1 becomes 8 ^ 7 = 15.
  return static_cast<short>((bg * n + fg) ^ 7);
}

int CursesDisplay::TerminalColour(int colour) const {
  if (colour < 0) return -1;
  const bool rgb = (colour & kRgb) != 0;
  // An index the terminal has passes through unchanged; an RGB value, or an index beyond COLORS,
  // is broken into components and matched below.
  if (!rgb && colour < COLORS) return colour;
  int r = (colour >> 16) & 0xFF;
  int g = (colour >> 8) & 0xFF;
  int b = colour & 0xFF;
  if (!rgb) Xterm256Rgb(colour, r, g, b);
  if (COLORS >= 256) {
    // The nearest of the colour cube and the grey ramp.
    const auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
    const int cube = 16 + level(r) * 36 + level(g) * 6 + level(b);
    const int grey = 232 + std::clamp(((r + g + b) / 3 - 3) / 10, 0, 23);
    int cr = 0;
    int cg = 0;
    int cb = 0;
    Xterm256Rgb(cube, cr, cg, cb);
    const int v = 8 + (grey - 232) * 10;
    const auto distance = [&](int x, int y, int z) {
      return (r - x) * (r - x) + (g - y) * (g - y) + (b - z) * (b - z);
    };
    return distance(cr, cg, cb) <= distance(v, v, v) ? cube : grey;
  }
  const int ansi = AnsiColour(NearestPcColour(r, g, b));
  return COLORS >= 16 ? ansi : ansi & 7;
}

short CursesDisplay::HostPair(int fg, int bg) {
  if (colours_ == 0) return 0;
  const int f = TerminalColour(fg);
  const int b = TerminalColour(bg);
  // Both colours are the terminal's defaults, which pair 0 already shows; no pair is spent on
  // them.
  if (f == -1 && b == -1) return 0;
  const auto key = std::make_pair(f, b);
  // Keyed by the colours after TerminalColour, so host colours that end up alike on this terminal
  // share one pair.
  if (const auto it = host_pairs_.find(key); it != host_pairs_.end()) return it->second;
  // init_pair takes a short, so pairs beyond SHRT_MAX cannot be used even where the terminal
  // offers more.
  const int limit = std::min(COLOR_PAIRS, SHRT_MAX);
  if (next_host_pair_ >= limit) {
    // Out of pairs: the nearest PC colours.
    return PairFor(AnsiColour(PcColourOf(fg, 7)) & (colours_ - 1),
                   AnsiColour(PcColourOf(bg, 0) & 7));
  }
  const short pair = static_cast<short>(next_host_pair_++);
  init_pair(pair, static_cast<short>(f), static_cast<short>(b));
  host_pairs_[key] = pair;
  return pair;
}

void CursesDisplay::WriteRaw(const std::string& bytes) {
  // Bytes still in the stdio buffer must go out first, since write() on the descriptor would
  // overtake them.
  fflush(options_.out);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void CursesDisplay::PlaceWindow() {
  const HostScreen* host = options_.host;
  const int columns = have_latest_ ? latest_.columns : 80;
  const int rows = have_latest_ ? latest_.rows : 25;
  // Before any frame is known the PC's usual 80 x 25 is assumed. Draw compares the axes with the
  // real frame and places the window anew if it differs.
  columns_ = Axis(COLS, columns, host != nullptr ? host->origin_col : 0, false);
  rows_ = Axis(LINES, rows, host != nullptr ? host->origin_row : 0, true);
}

bool CursesDisplay::TooSmall() const {
  // A fixed size belongs to a sink that no one can enlarge, so it never counts as too small;
  // waiting there would not end.
  return options_.fixed_rows == 0 && (LINES < kMinRows || COLS < kMinColumns);
}

void CursesDisplay::TakeWindowSize() {
  int rows = 0;
  int columns = 0;
  if (options_.fixed_rows == 0 && WindowSize(out_fd_, rows, columns)) resize_term(rows, columns);
}

void CursesDisplay::ShowTooSmall() {
  erase();
  const std::string text = options_.program_name + " needs a terminal of at least " +
                           std::to_string(kMinColumns) + " x " + std::to_string(kMinRows) +
                           "; this one is " + std::to_string(COLS) + " x " + std::to_string(LINES) +
                           ". Make the window larger, or press " + options_.quit_key + " to end.";
  attrset(A_NORMAL);
  // Word by word, so that a narrow window breaks lines between words.
  int row = 0;
  int col = 0;
  size_t at = 0;
  while (at < text.size() && row < LINES) {
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    const int length = static_cast<int>(word.size());
    // The 1 is the space before the word: with 20 columns, col 17 and a word of 5, 17 + 1 + 5 = 23
    // does not fit and the word starts the next row. A word wider than the whole window is cut at
    // the edge by mvaddnstr.
    if (col > 0 && col + 1 + length > COLS) {
      ++row;
      col = 0;
    } else if (col > 0) {
      ++col;
    }
    if (row < LINES) mvaddnstr(row, col, word.c_str(), COLS - col);
    col += length;
    at = end + 1;
  }
  refresh();
}

void CursesDisplay::WaitWhileTooSmall() {
  while (TooSmall()) {
    ShowTooSmall();
    if (options_.line != nullptr) {
      // What is typed now cannot be seen: it is not kept for the program.
      options_.line->Discard();
      options_.line->Wait(std::nullopt);
      options_.line->Discard();
    } else {
      // With no input line to wait on, the size is looked at four times a second; a signal also
      // ends the poll early.
      poll(nullptr, 0, 250);
    }
    if (TakeResize()) TakeWindowSize();
  }
  erase();
  // The message has overwritten the screen. clearok makes the next refresh repaint everything, and
  // the empty shown_ makes Draw hand over every cell.
  clearok(curscr, TRUE);
  shown_.clear();
  PlaceWindow();
}

void CursesDisplay::Resize() {
  if (!active_) return;
  TakeWindowSize();
  erase();
  clearok(curscr, TRUE);
  shown_.clear();
  PlaceWindow();
  Draw();
}

std::vector<CursesDisplay::Cell> CursesDisplay::Compose() const {
  const Frame& f = latest_;
  const HostPane* pane = options_.host != nullptr && !options_.host->pane.cells.empty()
                             ? &options_.host->pane
                             : nullptr;
  // Cells can be compared by index only when both frames have the same shape; after a change of
  // mode or rows no cell counts as unchanged.
  const bool compare_start =
      have_start_ && start_.cells.size() == f.cells.size() && start_.columns == f.columns;
  std::vector<Cell> cells(static_cast<size_t>(LINES) * static_cast<size_t>(COLS));
  for (int row = 0; row < LINES; ++row) {
    const int pr = rows_.At(row);
    for (int col = 0; col < COLS; ++col) {
      const int pc = columns_.At(col);
      Cell& cell =
          cells[static_cast<size_t>(row) * static_cast<size_t>(COLS) + static_cast<size_t>(col)];
      // The pane is addressed in the host's coordinates, so the PC position is shifted by the
      // place of the PC's screen on the host's.
      const HostCell* host =
          pane != nullptr ? pane->At(pc + columns_.origin(), pr + rows_.origin()) : nullptr;
      const bool inside = pc >= 0 && pc < f.columns && pr >= 0 && pr < f.rows;
      if (!inside) {
        if (host != nullptr) {
          cell.kind = Cell::kHost;
          cell.host = host;
        }
        continue;
      }
      // Each PC cell is a character byte followed by its attribute: row 1, column 2 of an
      // 80-column screen starts at (80 + 2) * 2 = 164.
      const size_t i = static_cast<size_t>((pr * f.columns + pc) * 2);
      if (i + 1 >= f.cells.size()) continue;
      cell.kind = Cell::kPc;
      cell.ch = f.cells[i];
      cell.attr = f.cells[i + 1];
      // A cell the program has not changed shows the host's own: its exact
      // character and colours, not their code page 437 stand-ins.
      if (host != nullptr && compare_start && start_.cells[i] == cell.ch &&
          start_.cells[i + 1] == cell.attr) {
        cell.kind = Cell::kHost;
        cell.host = host;
      }
    }
  }
  // A wide character needs both its halves side by side; a half alone
  // shows as the PC's stand-in inside the PC's screen, a blank outside.
  for (int row = 0; row < LINES; ++row) {
    for (int col = 0; col < COLS; ++col) {
      Cell& cell =
          cells[static_cast<size_t>(row) * static_cast<size_t>(COLS) + static_cast<size_t>(col)];
      if (cell.kind != Cell::kHost) continue;
      Cell* right = col + 1 < COLS ? &cell + 1 : nullptr;
      bool alone = false;
      if (cell.host->wide) {
        // The neighbour must still be a host cell and the very next one in the pane. If the
        // program has changed the right half, it is a kPc cell and the left half may not be drawn
        // over it.
        if (right != nullptr && right->kind == Cell::kHost && right->host == cell.host + 1) {
          right->kind = Cell::kCovered;
          ++col;
          continue;
        }
        alone = true;
      } else if (cell.host->text.empty()) {
        alone = true;
      }
      if (!alone) continue;
      const int pc = columns_.At(col);
      const int pr = rows_.At(row);
      if (pc >= 0 && pc < f.columns && pr >= 0 && pr < f.rows) {
        // The first pass stored ch and attr before turning the cell into kHost, so switching the
        // kind back is enough.
        cell.kind = Cell::kPc;
      } else {
        cell.kind = Cell::kHostGap;
      }
    }
  }
  return cells;
}

void CursesDisplay::DrawHostCell(int row, int col, const HostCell& host, bool gap) {
  attr_t a = A_NORMAL;
  if (host.flags & HostCell::kBold) a |= A_BOLD;
  if (host.flags & HostCell::kDim) a |= A_DIM;
  if (host.flags & HostCell::kItalic) a |= A_ITALIC;
  if (host.flags & HostCell::kUnderline) a |= A_UNDERLINE;
  if (host.flags & HostCell::kBlink) a |= A_BLINK;
  if (host.flags & HostCell::kReverse) a |= A_REVERSE;
  if (host.flags & HostCell::kInvisible) a |= A_INVIS;
  const short pair = HostPair(host.fg, host.bg);
  std::array<wchar_t, CCHARW_MAX + 1> text{};
  // setcchar takes a zero-terminated text, hence the extra element in the array. A gap, an empty
  // text or a leading control character becomes a space that keeps the host's colours and
  // attributes.
  size_t n = gap ? 0 : WideText(host.text, text.data(), CCHARW_MAX);
  if (n == 0 || text[0] < 0x20) {
    text[0] = L' ';
    n = 1;
  }
  if (!options_.utf8) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    if (std::wcrtomb(bytes, text[0], &state) == static_cast<size_t>(-1)) {
      text[0] = L'?';
      // The combining marks go too, as they belonged to the character that was replaced.
      n = 1;
    }
  }
  text[n] = 0;
  cchar_t cell;
  setcchar(&cell, text.data(), a, pair, nullptr);
  mvadd_wch(row, col, &cell);
}

void CursesDisplay::DrawCell(int row, int col, const Cell& c) {
  switch (c.kind) {
    case Cell::kCovered:
      // The wide character on the left fills this column; writing here would destroy it.
      return;
    case Cell::kEmpty:
      mvaddch(row, col, ' ');
      return;
    case Cell::kHost:
    case Cell::kHostGap:
      DrawHostCell(row, col, *c.host, c.kind == Cell::kHostGap);
      return;
    case Cell::kPc:
      break;
  }
  const bool mono = latest_.mode == 7;
  const CellStyle style = StyleFor(c.attr, colours_ == 16 ? 16 : 8, mono);
  attr_t a = A_NORMAL;
  if (style.bold) a |= A_BOLD;
  if (style.blink) a |= A_BLINK;
  if (style.underline) a |= A_UNDERLINE;
  if (style.reverse) a |= A_REVERSE;
  short pair = 0;
  if (colours_ != 0) {
    pair = PairFor(style.fg, style.bg);
  } else if (!mono && ((c.attr >> 4) & 7) != 0) {
    a |= A_REVERSE;  // no colours: a coloured background shows as reverse video
  }
  const wchar_t glyph = glyphs_[c.ch];
  if (glyph != 0) {
    const wchar_t text[2] = {glyph, 0};
    cchar_t cell;
    setcchar(&cell, text, a, pair, nullptr);
    mvadd_wch(row, col, &cell);
  } else {
    const NarrowGlyph g = NarrowGlyphFor(c.ch);
    const chtype ch =
        g.acs ? NCURSES_ACS(g.ch) : static_cast<chtype>(static_cast<unsigned char>(g.ch));
    mvaddch(row, col, ch | a | static_cast<chtype>(COLOR_PAIR(pair)));
  }
}

void CursesDisplay::Draw() {
  if (!active_ || !have_latest_) return;
  // This blocks until the window is large enough, and LINES and COLS may differ afterwards. The
  // axes are therefore checked after it, not before.
  if (TooSmall()) WaitWhileTooSmall();
  if (columns_.terminal() != COLS || rows_.terminal() != LINES ||
      columns_.screen() != latest_.columns || rows_.screen() != latest_.rows) {
    PlaceWindow();
  }
  if (columns_.windowed() || rows_.windowed()) {
    // The window follows what changed between followed_ and latest_, so followed_ may be replaced
    // only after this call.
    const FrameAttention attention =
        AttentionOf(have_start_ ? start_ : Frame{}, followed_, latest_);
    columns_.Follow(attention.columns);
    rows_.Follow(attention.rows);
  }
  followed_ = latest_;

  const std::vector<Cell> cells = Compose();
  // shown_ is empty after a resize or a start; either way the sizes differ and each cell is drawn.
  const bool full = shown_.size() != cells.size();
  int drawn = 0;
  for (int row = 0; row < LINES; ++row) {
    for (int col = 0; col < COLS; ++col) {
      const size_t i =
          static_cast<size_t>(row) * static_cast<size_t>(COLS) + static_cast<size_t>(col);
      const bool changed = full || !(shown_[i] == cells[i]);
      // A wide character is drawn again when its right half changed.
      const bool right_changed = col + 1 < COLS && cells[i + 1].kind == Cell::kCovered &&
                                 (full || !(shown_[i + 1] == cells[i + 1]));
      if (!changed && !right_changed) continue;
      ++drawn;
      DrawCell(row, col, cells[i]);
    }
  }
  last_cells_drawn_ = drawn;
  shown_ = cells;
  DrawCursor();
}

void CursesDisplay::DrawCursor() {
  const Frame& f = latest_;
  const std::optional<int> col = columns_.TerminalOf(f.cursor_col);
  const std::optional<int> row = rows_.TerminalOf(f.cursor_row);
  const bool visible = f.cursor_visible && col && row;
  if (visible) move(*row, *col);
  if (visible != shown_visible_) {
    curs_set(visible ? 1 : 0);
    shown_visible_ = visible;
  }
  // With the cursor hidden, ncurses may leave it wherever the last output ended and save the
  // movement.
  leaveok(stdscr, visible ? FALSE : TRUE);
  refresh();
  if (visible && !cursor_shape_cap_.empty()) {
    const int shape = ShapeOf(f.cursor_start, f.cursor_end);
    if (shape != shown_shape_) {
      shown_shape_ = shape;
      // Sent after refresh(), because ncurses knows nothing of these bytes and they must not land
      // in the middle of its own output.
      WriteRaw(tiparm(cursor_shape_cap_.c_str(), shape));
    }
  }
}

void CursesDisplay::Bell() {
  if (active_) {
    beep();
    refresh();
    return;
  }
  // The terminal has not been taken, or has been given back, so the bell goes straight to the
  // descriptor without starting ncurses.
  const int fd = options_.out != nullptr ? fileno(options_.out) : STDOUT_FILENO;
  const char bell = '\a';
  if (write(fd, &bell, 1) < 0) {
    // nothing to do: the bell is only a hint
  }
}

void CursesDisplay::Stop() {
  Finish(false);
}

void CursesDisplay::Abandon() {
  Finish(true);
}

void CursesDisplay::Finish(bool back_to_start) {
  if (stopped_) return;
  // Set before anything else, so that a second Stop, or the destructor after Abandon, returns at
  // once.
  stopped_ = true;
  if (!active_) return;
  // Without an alternate screen the terminal shows what is drawn last: the
  // screen in its first place on the terminal, with the cursor there.
  std::string cursor_to;
  if (!alternate_screen_ && !TooSmall()) {
    if (back_to_start && have_start_) latest_ = start_;
    columns_.Reset();
    rows_.Reset();
    followed_ = latest_;
    const std::vector<Cell> cells = Compose();
    for (int row = 0; row < LINES; ++row) {
      for (int col = 0; col < COLS; ++col) {
        const Cell& cell =
            cells[static_cast<size_t>(row) * static_cast<size_t>(COLS) + static_cast<size_t>(col)];
        if (shown_.size() != cells.size() ||
            !(shown_[static_cast<size_t>(row) * static_cast<size_t>(COLS) +
                     static_cast<size_t>(col)] == cell)) {
          DrawCell(row, col, cell);
        }
      }
    }
    refresh();
    const std::optional<int> col = columns_.TerminalOf(latest_.cursor_col);
    const std::optional<int> row = rows_.TerminalOf(latest_.cursor_row);
    // Looked up while the ncurses screen still exists; delscreen below frees the terminal
    // description this reads.
    const std::string cup = Capability("cup");
    if (col && row && !cup.empty()) cursor_to = tiparm(cup.c_str(), *row, *col);
  }
  active_ = false;
  DisarmRestore();
  if (options_.mouse) WriteRaw(kMouseOff);
  if (!cursor_reset_cap_.empty()) WriteRaw(cursor_reset_cap_);
  curs_set(1);
  endwin();
  // endwin moves the cursor itself, so the wanted place is sent after it.
  if (!cursor_to.empty()) WriteRaw(cursor_to);
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  fflush(options_.out);
}

}  // namespace term
