#include "term/display/terminal_display.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "term/display/terminal_type.h"
#include "term/display/too_small_screen.h"
#include "term/host/host_pane.h"
#include "term/line/signals.h"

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
  // The description given, or the terminal's entry (or the fallback's).
  DisplayEntry entry;
  if (options_.description != nullptr) {
    entry.caps = *options_.description;
  } else {
    entry = LoadDisplayEntry(options_.term_type, options_.capabilities_off);
  }
  if (!entry.caps || entry.caps->cup.empty()) {
    stopped_ = true;  // no way to draw (a front end refuses such a start); the program still runs
    return;
  }
  fell_back_ = entry.fell_back;
  caps_ = std::make_unique<Terminfo>(std::move(*entry.caps));
  // A character repeated moves the cursor by the terminal's own count:
  // used only once the terminal has shown that it counts as its entry says.
  repeat_probe_.Hold(*caps_);
  have_modes_ = tcgetattr(out_fd_, &saved_modes_) == 0;
  term_rows_ = options_.fixed_rows;
  term_columns_ = options_.fixed_columns;
  if (term_rows_ <= 0 || term_columns_ <= 0) {
    term_rows_ = 24;
    term_columns_ = 80;
    WindowSize(out_fd_, term_rows_, term_columns_);
  }
  writer_ = std::make_unique<TerminalWriter>(*caps_, term_rows_, term_columns_);
  looks_.Build(*caps_, *writer_, options_.utf8, options_.colours);
  // The user's cursor is asked for only where an answer can come back, and
  // its colour changed only where cells are drawn in colours.
  asks_cursor_ = isatty(out_fd_) != 0;
  const auto off = [this](const char* name) {
    return std::find(options_.capabilities_off.begin(), options_.capabilities_off.end(), name) !=
           options_.capabilities_off.end();
  };
  cursor_.Setup(*caps_, {.shape = !off("Ss"), .colour = looks_.colours() != 0 && !off("Cs")});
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
  if (probe) repeat_probe_.Ask(*caps_, term_rows_, term_columns_, writer_->out());
  // Asked again each time: the shell may have changed the user's cursor
  // while the program was stopped.
  if (asks_cursor_) cursor_.Ask(writer_->out());
  writer_->Clear();
  shown_visible_ = true;
  cursor_.Forget();
  full_ = true;
  PlaceWindow();
  ArmGiveBack();
}

void TerminalDisplay::CursorReport(int row, int col) {
  if (repeat_probe_.Answer(row, col, *caps_)) writer_->CapabilitiesChanged();
}

void TerminalDisplay::CursorStyleReport(int style) {
  if (caps_ && cursor_.StyleReported(style)) UserCursorReported();
}

void TerminalDisplay::CursorColourReport(const ReportedColour& colour) {
  if (caps_ && cursor_.ColourReported(colour)) UserCursorReported();
}

void TerminalDisplay::UserCursorReported() {
  if (!active_ || given_back_ || stopped_) return;
  ArmGiveBack();
  // The PC's cursor as it can be shown now, without waiting for a frame
  // (and never on a terminal that is the shell's again).
  if (ended_ || !have_view_ || frames_sent_ == 0 || TooSmall() || !InForeground(out_fd_)) return;
  DrawCursor();
  std::string& out = writer_->out();
  SendRaw(out);
  out.clear();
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
  restore += caps_->cnorm;
  // After cnorm, which may stop a cursor's blinking (xterm's).
  restore += cursor_.GiveBack();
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

void TerminalDisplay::SendRaw(const std::string& bytes) {
  // A sink without a descriptor (a stream in memory) takes them as a stream.
  if (out_fd_ < 0) {
    bytes_sent_ += std::fwrite(bytes.data(), 1, bytes.size(), options_.out);
    return;
  }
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
  composer_.SetWidth(term_columns_);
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

void TerminalDisplay::WaitWhileTooSmall() {
  while (TooSmall() && !given_back_) {
    ShowTooSmallScreen(*writer_, options_.program_name, options_.quit_key);
    Send();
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

void TerminalDisplay::ComposeRow(int row, int from, int to) {
  const Frame& f = latest_;
  const RowScene scene{
      .frame = f,
      .start = have_start_ && start_.cells.size() == f.cells.size() && start_.columns == f.columns
                   ? &start_
                   : nullptr,
      .pane = options_.host != nullptr && !options_.host->pane.cells.empty() ? &options_.host->pane
                                                                             : nullptr,
      .columns = columns_,
      .rows = rows_,
      .terminal_columns = term_columns_,
      .keep_host_cells = options_.keep_host_cells,
  };
  composer_.Compose(
      looks_, scene, row, from, to,
      desired_.data() + static_cast<size_t>(row) * static_cast<size_t>(term_columns_));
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
    if (visible) cursor_.ForgetShape();  // showing it may have set its shape back
  }
  if (visible) {
    cursor_.Show(ShapeOf(f.cursor_start, f.cursor_end), CursorColour(*row, *col), writer_->out());
  }
}

std::optional<pc::Rgb> TerminalDisplay::CursorColour(int row, int col) const {
  // The PC's cursor takes the colour of the character it is on: the ink of
  // the cell as the terminal shows it. A cell in the terminal's own colours
  // gets the user's cursor colour.
  const size_t width = static_cast<size_t>(term_columns_);
  size_t at = static_cast<size_t>(row) * width + static_cast<size_t>(col);
  if (desired_[at].kind == Look::kCovered && col > 0) --at;
  const Style& style = desired_[at].style;
  const bool reverse = (style.flags & Style::kReverse) != 0;
  const int ink = reverse ? style.bg : style.fg;
  if (ink < 0) return std::nullopt;
  int colour = PcColourOf(ink, 0);
  // Bright colours are bold on a terminal of eight.
  if (looks_.colours() == 8 && !reverse && (style.flags & Style::kBold) != 0) colour |= 8;
  return pc::kTextPalette[static_cast<size_t>(colour)];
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
  if (!shown_visible_) writer_->Raw(caps_->cnorm);
  writer_->Raw(cursor_.GiveBack());  // after cnorm, which may stop its blinking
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
