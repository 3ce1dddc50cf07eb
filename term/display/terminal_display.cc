#include "term/display/terminal_display.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "pc/cp437.h"
#include "term/display/terminal_type.h"
#include "term/line/signals.h"
#include "term/look/glyphs.h"

namespace term {
namespace {

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";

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

// The character in the locale's encoding: UTF-8, or its one byte in a
// single-byte locale; empty when the locale has none.
std::string Encoded(char32_t code_point, bool utf8) {
  std::string bytes;
  if (utf8) {
    pc::cp437::AppendCodePointUtf8(bytes, code_point);
    return bytes;
  }
  char buffer[MB_LEN_MAX];
  std::mbstate_t state{};
  const size_t n = std::wcrtomb(buffer, static_cast<wchar_t>(code_point), &state);
  if (n == 1) bytes.push_back(buffer[0]);
  return bytes;
}

// The terminal modes a full-screen program reads keys in: bytes as they
// come, no echo, no signals from keys (the quit key is read as a byte), no
// translation of carriage returns; and output as it is sent, so that a line
// feed moves down and nothing else.
termios RawModes(termios modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | IXON | ICRNL | INLCR | IGNCR);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR | OCRNL | ONLRET | TABDLY);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

}  // namespace

TerminalDisplay::TerminalDisplay(Options options) : options_(std::move(options)) {}

TerminalDisplay::~TerminalDisplay() {
  Stop();
  // The line settings exactly as they were, as late as the run allows.
  if (modes_owed_) PutBackModes(out_fd_, saved_modes_);
  DisarmRestore();
}

void TerminalDisplay::SetStartView(const pc::machine::VideoView& view) {
  start_ = Frame::Of(view);
  have_start_ = true;
}

bool TerminalDisplay::SameAsStart(const pc::machine::VideoView& view) const {
  return view.mode == start_.mode && view.rows == start_.rows && view.columns == start_.columns &&
         view.cells.size() == start_.cells.size() &&
         std::memcmp(view.cells.data(), start_.cells.data(), view.cells.size()) == 0 &&
         view.cursor_col == start_.cursor_col && view.cursor_row == start_.cursor_row &&
         view.cursor_start == start_.cursor_start && view.cursor_end == start_.cursor_end &&
         view.cursor_visible == start_.cursor_visible;
}

void TerminalDisplay::Present(const pc::machine::VideoView& view) {
  if (stopped_) return;
  view_ = view;
  have_view_ = true;
  owed_ = true;
  if (!active_ && have_start_ && SameAsStart(view)) return;
  // Input the program takes at once comes first: this frame would only be
  // overdrawn by the next one.
  if (input_pending_ && input_pending_()) return;
  Flush();
}

void TerminalDisplay::Show(const pc::machine::VideoView& view) {
  if (stopped_) return;
  view_ = view;
  have_view_ = true;
  owed_ = true;
  Flush();
}

void TerminalDisplay::Flush() {
  if (!owed_ || stopped_ || !have_view_ || ended_) return;
  owed_ = false;
  if (!active_) {
    if (have_start_ && SameAsStart(view_)) return;
    Start();
    if (!active_) return;
  }
  // Continued, or found in the background: the terminal is taken again
  // first (in the background that stops the process until fg).
  if (TakeResume() || !InForeground(out_fd_)) {
    Resume();
    return;
  }
  if (TakeResize()) {
    Resize();
    return;
  }
  Draw();
}

void TerminalDisplay::Activate() {
  if (active_ || stopped_) return;
  if (!have_view_ && have_start_) {
    view_ = start_.View();
    have_view_ = true;
  }
  Start();
  if (!active_ || !have_view_) return;
  owed_ = true;
  if (!(input_pending_ && input_pending_())) Flush();
}

void TerminalDisplay::Start() {
  out_fd_ = fileno(options_.out);
  DisplayEntry entry = LoadDisplayEntry(options_.term_type, options_.capabilities_off);
  if (!entry.caps) {
    stopped_ = true;  // no way to draw (a front end refuses such a start); the program still runs
    return;
  }
  caps_ = std::make_unique<Terminfo>(std::move(*entry.caps));
  // A character repeated moves the cursor by the terminal's own count:
  // used only once the terminal has shown that it counts as its entry says.
  unproven_rep_ = std::move(caps_->rep);
  caps_->rep.clear();
  have_modes_ = tcgetattr(out_fd_, &saved_modes_) == 0;
  term_rows_ = options_.fixed_rows;
  term_columns_ = options_.fixed_columns;
  if (term_rows_ <= 0 || term_columns_ <= 0) {
    term_rows_ = 24;
    term_columns_ = 80;
    WindowSize(out_fd_, term_rows_, term_columns_);
  }
  writer_ = std::make_unique<TerminalWriter>(*caps_, term_rows_, term_columns_);
  colours_ = !options_.colours ? 0 : caps_->colors >= 16 ? 16 : caps_->colors >= 8 ? 8 : 0;
  BuildTables();
  alternate_screen_ = !caps_->smcup.empty();
  active_ = true;
  Take(true);
}

void TerminalDisplay::Take(bool probe) {
  // Nothing is written before the line settings are the program's: in the
  // background taking them waits, stopped, for the foreground.
  given_back_ = have_modes_ && !TakeLineSettings(out_fd_, RawModes(saved_modes_));
  if (given_back_) return;
  TakeResume();  // a continue while it waited is answered by this taking
  TakeWindowSize();
  // Taking the terminal goes out with the first frame.
  writer_->Raw(caps_->smcup);
  writer_->Raw(caps_->enacs);
  if (options_.mouse) writer_->Raw(kMouseOn);
  writer_->ResetAttributes();
  if (probe) Probe();
  writer_->Clear();
  shown_visible_ = true;
  shown_shape_ = -1;
  full_ = true;
  PlaceWindow();
  ArmGiveBack();
}

void TerminalDisplay::Probe() {
  // Blanks repeated on a row below the first, where the answer cannot be
  // read as a key (ESC [ 1 ; m R is a modified F3), then the cursor's place
  // asked for; the screen is cleared in the same write, so nothing shows.
  if (unproven_rep_.empty() || caps_->u7.empty() || term_rows_ <= kProbeRow ||
      term_columns_ <= kProbeCount + 1) {
    return;
  }
  Terminfo::Append(writer_->out(), caps_->cup, kProbeRow, 0);
  Terminfo::Append(writer_->out(), unproven_rep_, ' ', kProbeCount);
  writer_->Raw(caps_->u7);
  probing_ = true;
}

void TerminalDisplay::CursorReport(int row, int col) {
  if (!probing_) return;
  probing_ = false;
  // Any other answer: the terminal does not do what its entry says, and the
  // character is written out each time.
  if (row != kProbeRow || col != kProbeCount) return;
  caps_->rep = std::move(unproven_rep_);
  writer_->CapabilitiesChanged();
}

std::string TerminalDisplay::HostScreenBytes() {
  // The screen the program started over, in its first place, drawn from
  // nothing known by a writer of its own: the display's keeps what the
  // terminal shows now.
  TerminalWriter writer(*caps_, term_rows_, term_columns_);
  const Frame latest = latest_;
  const Axis columns = columns_;
  const Axis rows = rows_;
  latest_ = start_;
  columns_.Reset();
  rows_.Reset();
  std::vector<Look> desired(desired_.size());
  std::swap(desired, desired_);
  std::vector<RowDamage> damage(static_cast<size_t>(term_rows_));
  for (int row = 0; row < term_rows_; ++row) {
    ComposeRow(row, 0, term_columns_ - 1);
    damage[static_cast<size_t>(row)].Add(0, term_columns_ - 1);
  }
  PaintFrame(writer, desired_, damage);
  const std::optional<int> col = columns_.TerminalOf(start_.cursor_col);
  const std::optional<int> row = rows_.TerminalOf(start_.cursor_row);
  if (col && row) writer.MoveTo(*row, *col);
  std::swap(desired, desired_);
  latest_ = latest;
  columns_ = columns;
  rows_ = rows;
  return std::move(writer.out());
}

void TerminalDisplay::ArmGiveBack() {
  if (!have_modes_) return;
  // Ready before it is needed, for a handler that may only write: on a
  // terminal without an alternate screen the host's screen drawn back.
  std::string restore;
  if (!alternate_screen_ && have_start_ && !TooSmall()) restore = HostScreenBytes();
  restore += caps_->sgr0;
  restore += caps_->rmacs;
  if (options_.mouse) restore += kMouseOff;
  restore += caps_->Se;
  restore += caps_->cnorm;
  restore += caps_->rmcup;
  ArmRestore(out_fd_, saved_modes_, RawModes(saved_modes_), restore);
}

void TerminalDisplay::Resume() {
  if (!active_ || stopped_) return;
  Retake();
  if (have_view_) Draw();
}

void TerminalDisplay::Retake() {
  writer_->Forget();  // the terminal may show anything now
  Take(false);
}

void TerminalDisplay::BuildTables() {
  // The character each byte shows: its code page 437 glyph where the locale
  // can show it (always in UTF-8; in a single-byte locale the glyphs its
  // character set has, such as the Latin-1 letters), else a stand-in: a
  // letter of the line-drawing set or a plain ASCII look-alike.
  for (int ch = 0; ch < 256; ++ch) {
    const char32_t glyph = pc::cp437::ToUnicode(static_cast<uint8_t>(ch));
    std::string bytes;
    if (options_.utf8 || (glyph >= 0x20 && glyph != 0x7F)) bytes = Encoded(glyph, options_.utf8);
    Look& look = pc_glyphs_[static_cast<size_t>(ch)];
    if (!bytes.empty()) {
      look = Look::Char(bytes, Style{});
    } else {
      const NarrowGlyph g = NarrowGlyphFor(static_cast<uint8_t>(ch));
      look = g.acs ? Look::Acs(g.ch, Style{}) : Look::Char(std::string(1, g.ch), Style{});
    }
  }
  for (int attr = 0; attr < 256; ++attr) {
    for (const bool mono : {false, true}) {
      const CellStyle cs = StyleFor(static_cast<uint8_t>(attr), colours_ == 16 ? 16 : 8, mono);
      Style s;
      if (cs.bold) s.flags |= Style::kBold;
      if (cs.blink) s.flags |= Style::kBlink;
      if (cs.underline) s.flags |= Style::kUnderline;
      if (cs.reverse) s.flags |= Style::kReverse;
      if (colours_ == 0 && !mono && ((attr >> 4) & 7) != 0) {
        s.flags |= Style::kReverse;  // no colours: a coloured background shows as reverse video
      }
      // What the program drew is in the PC's colours, black included, so
      // that it looks the same on a light terminal as on a dark one.
      Style drawn = s;
      // A cell that still shows the host's screen keeps the host's look: its
      // plain grey on black is the terminal's own colours.
      Style host = s;
      if (colours_ != 0) {
        drawn.fg = static_cast<int16_t>(cs.fg);
        drawn.bg = static_cast<int16_t>(cs.bg);
        host.bg = static_cast<int16_t>(cs.bg == 0 ? -1 : cs.bg);
        host.fg = static_cast<int16_t>(cs.fg == 7 && host.bg < 0 ? -1 : cs.fg);
      }
      const size_t a = static_cast<size_t>(attr);
      (mono ? mono_styles_ : pc_styles_)[a] = writer_->Showable(drawn);
      (mono ? mono_host_styles_ : pc_host_styles_)[a] = writer_->Showable(host);
    }
  }
}

int TerminalDisplay::TerminalColour(int colour) const {
  if (colour < 0) return -1;
  const int count = caps_->colors;
  const bool rgb = (colour & kRgb) != 0;
  if (!rgb && colour < count) return colour;
  int r = (colour >> 16) & 0xFF;
  int g = (colour >> 8) & 0xFF;
  int b = colour & 0xFF;
  if (!rgb) Xterm256Rgb(colour, r, g, b);
  if (count >= 256) {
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
  return count >= 16 ? ansi : ansi & 7;
}

void TerminalDisplay::SendRaw(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bytes_sent_ += done;
}

void TerminalDisplay::Send() {
  std::string& out = writer_->out();
  if (out.empty()) return;
  SendRaw(out);
  ++frames_sent_;
  out.clear();
}

void TerminalDisplay::PlaceWindow() {
  const HostScreen* host = options_.host;
  const int columns = have_view_ ? view_.columns : 80;
  const int rows = have_view_ ? view_.rows : 25;
  columns_ = Axis(term_columns_, columns, host != nullptr ? host->origin_col : 0, false);
  rows_ = Axis(term_rows_, rows, host != nullptr ? host->origin_row : 0, true);
  const size_t cells = static_cast<size_t>(term_rows_) * static_cast<size_t>(term_columns_);
  desired_.assign(cells, Look{});
  damage_.assign(static_cast<size_t>(term_rows_), RowDamage{});
  sources_.assign(static_cast<size_t>(term_columns_), Source{});
  full_ = true;
}

bool TerminalDisplay::TooSmall() const {
  return options_.fixed_rows == 0 && (term_rows_ < kMinRows || term_columns_ < kMinColumns);
}

void TerminalDisplay::TakeWindowSize() {
  if (options_.fixed_rows != 0) return;
  int rows = 0;
  int columns = 0;
  if (!WindowSize(out_fd_, rows, columns)) return;
  term_rows_ = rows;
  term_columns_ = columns;
  writer_->SetSize(rows, columns);
}

void TerminalDisplay::ShowTooSmall() {
  writer_->ResetAttributes();
  writer_->Clear();
  const std::string text = options_.program_name + " needs a terminal of at least " +
                           std::to_string(kMinColumns) + " x " + std::to_string(kMinRows) +
                           "; this one is " + std::to_string(term_columns_) + " x " +
                           std::to_string(term_rows_) + ". Make the window larger, or press " +
                           options_.quit_key + " to end.";
  // Word by word, so that a narrow window breaks lines between words.
  int row = 0;
  int col = 0;
  size_t at = 0;
  while (at < text.size() && row < term_rows_) {
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    const int length = static_cast<int>(word.size());
    if (col > 0 && col + 1 + length > term_columns_) {
      ++row;
      col = 0;
    } else if (col > 0) {
      ++col;
    }
    if (row < term_rows_) {
      writer_->MoveTo(row, col);
      for (int i = 0; i < length && col + i < term_columns_; ++i) {
        writer_->Put(Look::Char(word.substr(static_cast<size_t>(i), 1), Style{}));
      }
    }
    col += length;
    at = end + 1;
  }
  Send();
}

void TerminalDisplay::WaitWhileTooSmall() {
  while (TooSmall() && !given_back_) {
    ShowTooSmall();
    if (options_.wait_dropping_input) {
      options_.wait_dropping_input();
    } else {
      poll(nullptr, 0, 250);
    }
    if (TakeResume()) Retake();
    if (TakeResize()) TakeWindowSize();
  }
  writer_->Clear();
  PlaceWindow();
}

void TerminalDisplay::Resize() {
  if (!active_ || given_back_) return;
  TakeWindowSize();
  writer_->Clear();
  PlaceWindow();
  ArmGiveBack();
  if (have_view_) Draw();
}

Look TerminalDisplay::HostLook(const HostCell& host, bool gap) const {
  Style s;
  s.flags = host.flags & static_cast<uint8_t>(~HostCell::kStrike);
  if (colours_ != 0) {
    s.fg = static_cast<int16_t>(TerminalColour(host.fg));
    s.bg = static_cast<int16_t>(TerminalColour(host.bg));
  }
  s = writer_->Showable(s);
  size_t length = 0;
  const char32_t first = host.text.empty() ? U' ' : CodePointAt(host.text, 0, length);
  if (gap || host.text.empty() || first < 0x20) return Look::Blank(s);
  if (options_.utf8) {
    if (length == host.text.size() && length <= 4) return Look::Char(host.text, s, host.wide);
    return Look::Text(&host.text, s, host.wide);
  }
  // A single-byte locale: the character if it has it; a wide one keeps its
  // two columns as two stand-ins.
  const std::string bytes = host.wide ? std::string() : Encoded(first, false);
  return Look::Char(bytes.empty() ? std::string_view("?") : std::string_view(bytes), s);
}

Look TerminalDisplay::LookOf(const Source& source) const {
  switch (source.kind) {
    case Source::kPc: {
      Look look = pc_glyphs_[source.ch];
      look.style = (latest_.mode == 7 ? mono_styles_ : pc_styles_)[source.attr];
      return look;
    }
    case Source::kPcAsHost: {
      Look look = pc_glyphs_[source.ch];
      look.style = (latest_.mode == 7 ? mono_host_styles_ : pc_host_styles_)[source.attr];
      return look;
    }
    case Source::kHost:
      return HostLook(*source.host, false);
    case Source::kHostGap:
      return HostLook(*source.host, true);
    case Source::kCovered:
      if (!options_.utf8)
        return Look::Char("?", HostLook(*source.host, true).style);  // the second stand-in
      return Look::Covered();
    case Source::kEmpty:
      break;
  }
  return Look::Blank(Style{});
}

void TerminalDisplay::ComposeRow(int row, int from, int to) {
  const Frame& f = latest_;
  const HostPane* pane = options_.host != nullptr && !options_.host->pane.cells.empty()
                             ? &options_.host->pane
                             : nullptr;
  // The host's wide characters pair cells across a row: with them the whole
  // row is composed, without only the cells asked for.
  if (pane != nullptr) {
    from = 0;
    to = term_columns_ - 1;
  }
  const bool compare_start =
      have_start_ && start_.cells.size() == f.cells.size() && start_.columns == f.columns;
  const int pr = rows_.At(row);
  const int columns = term_columns_;
  from = std::max(from, 0);
  to = std::min(to, columns - 1);
  for (int col = from; col <= to; ++col) {
    const int pc = columns_.At(col);
    Source& cell = sources_[static_cast<size_t>(col)];
    cell = Source{};
    const HostCell* host =
        pane != nullptr ? pane->At(pc + columns_.origin(), pr + rows_.origin()) : nullptr;
    const bool inside = pc >= 0 && pc < f.columns && pr >= 0 && pr < f.rows;
    if (!inside) {
      if (host != nullptr) {
        cell.kind = Source::kHost;
        cell.host = host;
      }
      continue;
    }
    const size_t i = static_cast<size_t>((pr * f.columns + pc) * 2);
    if (i + 1 >= f.cells.size()) continue;
    cell.kind = Source::kPc;
    cell.ch = f.cells[i];
    cell.attr = f.cells[i + 1];
    // A cell that still shows what the host's screen had there shows the
    // host's own: its exact character and colours (not their code page 437
    // stand-ins), or the host's look of the PC's cell.
    if (options_.keep_host_cells && compare_start && start_.cells[i] == cell.ch &&
        start_.cells[i + 1] == cell.attr) {
      cell.kind = host != nullptr ? Source::kHost : Source::kPcAsHost;
      cell.host = host;
    }
  }
  // A wide character needs both its halves side by side; a half alone
  // shows as the PC's stand-in inside the PC's screen, a blank outside.
  for (int col = from; col <= to && pane != nullptr; ++col) {
    Source& cell = sources_[static_cast<size_t>(col)];
    if (cell.kind != Source::kHost) continue;
    Source* right = col + 1 < columns ? &cell + 1 : nullptr;
    bool alone = false;
    if (cell.host->wide) {
      if (right != nullptr && right->kind == Source::kHost && right->host == cell.host + 1) {
        right->kind = Source::kCovered;
        ++col;
        continue;
      }
      alone = true;
    } else if (cell.host->text.empty()) {
      alone = true;
    }
    if (!alone) continue;
    const int pc = columns_.At(col);
    cell.kind =
        pc >= 0 && pc < f.columns && pr >= 0 && pr < f.rows ? Source::kPcAsHost : Source::kHostGap;
  }
  Look* out = desired_.data() + static_cast<size_t>(row) * static_cast<size_t>(columns);
  for (int col = from; col <= to; ++col) out[col] = LookOf(sources_[static_cast<size_t>(col)]);
}

void TerminalDisplay::Draw() {
  if (!active_ || !have_view_ || given_back_) return;
  if (TooSmall()) WaitWhileTooSmall();
  if (given_back_) return;
  std::swap(previous_, latest_);
  latest_.Assign(view_);
  const Frame& f = latest_;
  if (columns_.terminal() != term_columns_ || rows_.terminal() != term_rows_ ||
      columns_.screen() != f.columns || rows_.screen() != f.rows) {
    PlaceWindow();
  }
  const bool comparable = !full_ && previous_.columns == f.columns && previous_.rows == f.rows &&
                          previous_.cells.size() == f.cells.size() && previous_.mode == f.mode;
  if (columns_.windowed() || rows_.windowed()) {
    const int band_columns = columns_.band_start();
    const int band_rows = rows_.band_start();
    const bool pinned = rows_.pinned();
    const FrameAttention attention =
        AttentionOf(have_start_ ? start_ : Frame{}, comparable ? previous_ : Frame{}, f);
    columns_.Follow(attention.columns);
    rows_.Follow(attention.rows);
    if (columns_.band_start() != band_columns || rows_.band_start() != band_rows ||
        rows_.pinned() != pinned) {
      full_ = true;
    }
  }
  std::fill(damage_.begin(), damage_.end(), RowDamage{});
  if (full_ || !comparable) {
    for (int row = 0; row < term_rows_; ++row) {
      ComposeRow(row, 0, term_columns_ - 1);
      damage_[static_cast<size_t>(row)].Add(0, term_columns_ - 1);
    }
    full_ = false;
  } else {
    // Only the rows of video memory that changed, from their first changed
    // cell to their last.
    const size_t row_bytes = static_cast<size_t>(f.columns) * 2;
    for (int pr = 0; pr < f.rows; ++pr) {
      const uint8_t* now = f.cells.data() + static_cast<size_t>(pr) * row_bytes;
      const uint8_t* before = previous_.cells.data() + static_cast<size_t>(pr) * row_bytes;
      if (std::memcmp(now, before, row_bytes) == 0) continue;
      const std::optional<int> row = rows_.TerminalOf(pr);
      if (!row) continue;
      int first = 0;
      while (now[first * 2] == before[first * 2] && now[first * 2 + 1] == before[first * 2 + 1]) {
        ++first;
      }
      int last = f.columns - 1;
      while (now[last * 2] == before[last * 2] && now[last * 2 + 1] == before[last * 2 + 1]) --last;
      int lo = INT_MAX;
      int hi = -1;
      for (int pc = first; pc <= last; ++pc) {
        if (const std::optional<int> col = columns_.TerminalOf(pc)) {
          lo = std::min(lo, *col);
          hi = std::max(hi, *col);
        }
      }
      if (hi < 0) continue;
      // A wide host character beside the change may be cut or made whole.
      lo = std::max(lo - 1, 0);
      hi = std::min(hi + 1, term_columns_ - 1);
      ComposeRow(*row, lo, hi);
      damage_[static_cast<size_t>(*row)].Add(lo, hi);
    }
  }
  PaintFrame(*writer_, desired_, damage_);
  DrawCursor();
  const uint64_t before = bytes_sent_;
  Send();
  if (options_.on_frame && bytes_sent_ != before) options_.on_frame(latest_, bytes_sent_);
}

void TerminalDisplay::DrawCursor() {
  const Frame& f = latest_;
  const std::optional<int> col = columns_.TerminalOf(f.cursor_col);
  const std::optional<int> row = rows_.TerminalOf(f.cursor_row);
  const bool visible = f.cursor_visible && col && row;
  if (visible) writer_->MoveTo(*row, *col);
  if (visible != shown_visible_) {
    writer_->Raw(visible ? caps_->cnorm : caps_->civis);
    shown_visible_ = visible;
    if (visible) shown_shape_ = -1;  // showing it may have set its shape back
  }
  if (visible && !caps_->Ss.empty()) {
    const int shape = ShapeOf(f.cursor_start, f.cursor_end);
    if (shape != shown_shape_) {
      shown_shape_ = shape;
      Terminfo::Append(writer_->out(), caps_->Ss, shape);
    }
  }
}

void TerminalDisplay::Bell() {
  const int fd = options_.out != nullptr ? fileno(options_.out) : STDOUT_FILENO;
  if (!InForeground(fd)) return;  // the shell's terminal
  if (active_ && !given_back_) {
    SendRaw(caps_->bel.empty() ? std::string("\a") : caps_->bel);
    return;
  }
  const char bell = '\a';
  if (write(fd, &bell, 1) < 0) {
    // nothing to do: the bell is only a hint
  }
}

void TerminalDisplay::Stop() {
  Finish(false);
}

void TerminalDisplay::Abandon() {
  Finish(true);
}

void TerminalDisplay::Finish(bool back_to_start) {
  if (stopped_) return;
  stopped_ = true;
  have_view_ = false;  // the machine's memory may be gone
  if (!active_) return;
  // Nothing is given back twice, or stopped after it has been.
  EndJobControl();
  active_ = false;
  if (given_back_ || !InForeground(out_fd_)) {
    // The terminal is the shell's: not a byte, and only line settings still
    // the program's go back.
    GiveBackArmed();
    return;
  }
  // Without an alternate screen the terminal shows what is drawn last: the
  // screen in its first place on the terminal, with the cursor there.
  if (!alternate_screen_ && !TooSmall()) {
    if (back_to_start && have_start_) latest_ = start_;
    columns_.Reset();
    rows_.Reset();
    for (int row = 0; row < term_rows_; ++row) {
      ComposeRow(row, 0, term_columns_ - 1);
      damage_[static_cast<size_t>(row)] = RowDamage{};
      damage_[static_cast<size_t>(row)].Add(0, term_columns_ - 1);
    }
    PaintFrame(*writer_, desired_, damage_);
    const std::optional<int> col = columns_.TerminalOf(latest_.cursor_col);
    const std::optional<int> row = rows_.TerminalOf(latest_.cursor_row);
    if (col && row) writer_->MoveTo(*row, *col);
  }
  writer_->ResetAttributes();
  if (writer_->pen().acs != 0) writer_->Raw(caps_->rmacs);
  if (options_.mouse) writer_->Raw(kMouseOff);
  writer_->Raw(caps_->Se);
  if (!shown_visible_) writer_->Raw(caps_->cnorm);
  writer_->Raw(caps_->rmcup);
  // A signal while these go out sends them again whole.
  if (have_modes_) ArmRestore(out_fd_, saved_modes_, RawModes(saved_modes_), writer_->out());
  Send();
  if (!have_modes_) return;
  // The line settings go back once the output has left, and until the end
  // of the run a signal character typed meanwhile (a paste still arriving)
  // cannot flush what has not been read yet: NOFLSH stays on until then.
  termios ending = saved_modes_;
  ending.c_lflag |= NOFLSH;
  tcdrain(out_fd_);
  tcsetattr(out_fd_, TCSADRAIN, &ending);
  modes_owed_ = (saved_modes_.c_lflag & NOFLSH) == 0;
  ArmRestore(out_fd_, saved_modes_, ending, "");
}

}  // namespace term
