/*
 * Turns what the terminal sends into input events for the machine. Events decided by the line
 * decoder are translated into a shared queue; cursor reports go to the display instead and never
 * enter it. Poll and Wait both draw from the queue through Take, which first handles a resume, a
 * resize and changed lock keys. Idle only sleeps and reads, leaving the event for the next Poll.
 */
#include "term/input/term_input.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include <algorithm>

#include "pc/bios_data_area.h"
#include "term/line/signals.h"

namespace term {
namespace {

constexpr uint64_t kLockCheckUs = 50'000;

}  // namespace

std::optional<uint8_t> ConsoleLockFlags(int fd) {
  char leds = 0;
  if (ioctl(fd, KDGKBLED, &leds) != 0) return std::nullopt;
  uint8_t flags = 0;
  if (leds & K_CAPSLOCK) flags |= pc::bda::kCapsLockActive;
  if (leds & K_NUMLOCK) flags |= pc::bda::kNumLockActive;
  if (leds & K_SCROLLLOCK) flags |= pc::bda::kScrollLockActive;
  return flags;
}

TermInput::TermInput(Options options, TtyLine& line, TerminalDisplay& display)
    : options_(options), line_(line), display_(display), locks_(options.lock_flags) {}

// The machine is told of toggles, not states, so `locks_` must hold the flags last seen. If the
// ioctl fails, they stay as they were and the next try comes 50 ms later.
void TermInput::CheckLocks(uint64_t now_us) {
  if (!options_.console_locks || now_us < locks_checked_us_ + kLockCheckUs) return;
  locks_checked_us_ = now_us;
  const std::optional<uint8_t> flags = ConsoleLockFlags(options_.fd);
  if (!flags) return;
  // XOR leaves just the locks that differ: Caps before, Caps and Num now, gives one Num toggle.
  const uint8_t changed = static_cast<uint8_t>(*flags ^ locks_);
  locks_ = *flags;
  pc::machine::InputEvent e;
  if (changed & pc::bda::kCapsLockActive) {
    e.kind = pc::machine::InputKind::kToggleCaps;
    queue_.push_back(e);
  }
  if (changed & pc::bda::kNumLockActive) {
    e.kind = pc::machine::InputKind::kToggleNum;
    queue_.push_back(e);
  }
  if (changed & pc::bda::kScrollLockActive) {
    e.kind = pc::machine::InputKind::kToggleScroll;
    queue_.push_back(e);
  }
}

void TermInput::Translate(const TermEvent& event) {
  pc::machine::InputEvent e;
  switch (event.kind) {
    case TermEventKind::kKey:
      e.kind = pc::machine::InputKind::kKey;
      e.key_word = event.key_word;
      queue_.push_back(e);
      break;
    case TermEventKind::kCtrlBreak:
      e.kind = pc::machine::InputKind::kCtrlBreak;
      queue_.push_back(e);
      break;
    case TermEventKind::kCursorReport:
      display_.CursorReport(event.row, event.col);  // the terminal's, not the PC's
      break;
    case TermEventKind::kCursorStyle:
      display_.CursorStyleReport(event.cursor_style);
      break;
    case TermEventKind::kCursorColour:
      display_.CursorColourReport(event.cursor_colour);
      break;
    case TermEventKind::kMouse: {
      if (!options_.mouse) break;
      // Reports carry cells but the machine wants movement: from the starting cell 40,12, a report
      // at 42,11 gives dx 2, dy -1. The move is queued before the press, so the click lands at the
      // new place.
      const int dx = event.col - mouse_col_;
      const int dy = event.row - mouse_row_;
      mouse_col_ = event.col;
      mouse_row_ = event.row;
      if (dx != 0 || dy != 0) {
        e.kind = pc::machine::InputKind::kMouseMove;
        e.dx = dx;
        e.dy = dy;
        queue_.push_back(e);
      }
      if (event.action == MouseAction::kPress && (event.button == 0 || event.button == 2)) {
        // Clears the dx and dy left from the move.
        e = pc::machine::InputEvent{};
        e.kind = pc::machine::InputKind::kMouseButton;
        e.button =
            event.button == 0 ? pc::machine::MouseButton::kLeft : pc::machine::MouseButton::kRight;
        queue_.push_back(e);
      }
      break;
    }
  }
}

// Loops because an event may queue nothing, such as a cursor report. Once something is queued,
// later bytes stay undecoded.
void TermInput::Decode() {
  while (queue_.empty()) {
    const std::optional<TermEvent> event = line_.Next();
    if (!event) break;
    Translate(*event);
  }
}

bool TermInput::Pending() {
  Decode();
  return !queue_.empty() || line_.Readable();
}

std::optional<pc::machine::InputEvent> TermInput::Take() {
  if (TakeResume()) display_.Resume();
  if (TakeResize()) display_.Resize();
  // Comes before decoding, so that with an empty queue a lock toggle is handed out ahead of keys
  // not yet decoded.
  CheckLocks(TtyLine::NowUs());
  Decode();
  if (queue_.empty()) return std::nullopt;
  const pc::machine::InputEvent e = queue_.front();
  queue_.pop_front();
  return e;
}

std::optional<uint64_t> TermInput::WaitBoundUs() const {
  std::optional<uint64_t> bound;
  if (options_.console_locks) bound = kLockCheckUs;
  if (const std::optional<uint64_t> deadline = line_.DeadlineUs()) {
    const uint64_t now = TtyLine::NowUs();
    // A deadline already past gives 0, where the unsigned subtraction would wrap to a huge wait.
    const uint64_t until = *deadline > now ? *deadline - now : 0;
    bound = bound ? std::min(*bound, until) : until;
  }
  return bound;
}

std::optional<pc::machine::InputEvent> TermInput::Poll(pc::machine::Clock& /*clock*/) {
  display_.Activate();
  // Right after an idle wait the terminal has just been looked at.
  if (!just_waited_) line_.Wait(0);
  // Holds for one poll only; the next reads the terminal again unless Idle ran in between.
  just_waited_ = false;
  return Take();
}

std::optional<pc::machine::InputEvent> TermInput::Wait(pc::machine::Clock& /*clock*/) {
  display_.Activate();
  for (;;) {
    if (auto e = Take()) return e;
    // After the input ends, an incomplete sequence may still wait for its deadline, so the loop
    // goes on until it is decided.
    if (line_.ended() && !line_.pending()) return std::nullopt;
    // Bytes already there are taken before anything is drawn.
    if (line_.ReadNow()) continue;
    display_.Flush();
    line_.Wait(WaitBoundUs());
  }
}

void TermInput::Idle(std::optional<uint64_t> max_us) {
  if (!queue_.empty() || line_.ended()) return;
  std::optional<uint64_t> bound = WaitBoundUs();
  // The shorter bound wins: a tick of 54,925 with lock checks every 50,000 sleeps at most 50,000.
  if (max_us) bound = bound ? std::min(*bound, *max_us) : *max_us;
  if (!line_.ReadNow()) {
    display_.Flush();
    line_.Wait(bound);
  }
  just_waited_ = true;
}

bool TermInput::Exhausted(pc::machine::Clock& /*clock*/) {
  return line_.ended() && !line_.pending() && queue_.empty();
}

}  // namespace term
