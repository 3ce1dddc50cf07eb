/*
 * Turns what the terminal sends into input events for the machine. Bytes read from the descriptor
 * go into the key decoder, its decoded events are translated into machine events on a queue, and
 * callers get one from the front at a time. Changes of the console's lock lights join the same
 * queue. Poll and Wait share this path and differ only in how long they let the read block.
 */
#include "term/term_input.h"

#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "pc/bios_data_area.h"
#include "term/signals.h"

namespace term {
namespace {

constexpr uint64_t kLockCheckUs = 50'000;
constexpr int kIdleWaitMs = 250;

}  // namespace

// A failing ioctl is how a descriptor that is not a Linux console shows itself, so the caller gets
// no flags rather than all clear.
std::optional<uint8_t> ConsoleLockFlags(int fd) {
  char leds = 0;
  if (ioctl(fd, KDGKBLED, &leds) != 0) return std::nullopt;
  uint8_t flags = 0;
  if (leds & K_CAPSLOCK) flags |= pc::bda::kCapsLockActive;
  if (leds & K_NUMLOCK) flags |= pc::bda::kNumLockActive;
  if (leds & K_SCROLLLOCK) flags |= pc::bda::kScrollLockActive;
  return flags;
}

TermInput::TermInput(Options options, CursesDisplay& display)
    : options_(options),
      display_(display),
      decoder_(options.high_bytes ? KeyDecoder(*options.high_bytes) : KeyDecoder(options.utf8)),
      locks_(options.lock_flags) {}

void TermInput::Read(int timeout_ms, uint64_t now_us) {
  if (end_of_input_) return;
  pollfd p{options_.fd, POLLIN, 0};
  const int ready = poll(&p, 1, timeout_ms);
  if (ready <= 0) return;  // nothing, or a signal (a resize) woke us
  std::array<uint8_t, 256> buffer{};
  // Poll also wakes for a hangup or error, which the read then tells apart: 0 bytes or a lasting
  // error ends the input for good, EINTR and EAGAIN leave it open.
  const ssize_t n = read(options_.fd, buffer.data(), buffer.size());
  if (n > 0) {
    decoder_.Feed(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)), now_us);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    end_of_input_ = true;
  }
}

void TermInput::CheckLocks(uint64_t now_us) {
  if (!options_.console_locks || now_us < locks_checked_us_ + kLockCheckUs) return;
  locks_checked_us_ = now_us;
  const std::optional<uint8_t> flags = ConsoleLockFlags(options_.fd);
  if (!flags) return;
  // Only differences from the last look count, so a lock switched twice between two looks queues
  // nothing.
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
    case TermEventKind::kMouse: {
      if (!options_.mouse) break;
      // The machine gets relative moves: from the starting 40,12 a report at 43,12 queues dx 3, dy
      // 0. The move goes in ahead of the press, so the button acts at the new place.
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

std::optional<pc::machine::InputEvent> TermInput::Take(uint64_t now_us) {
  if (TakeResize()) display_.Resize();
  CheckLocks(now_us);
  // An event may translate to nothing, such as a mouse report with the mouse off, so decoding goes
  // on until something is queued or the decoder has no more.
  while (queue_.empty()) {
    const std::optional<TermEvent> event = decoder_.Next(now_us);
    if (!event) break;
    Translate(*event);
  }
  if (queue_.empty()) return std::nullopt;
  const pc::machine::InputEvent e = queue_.front();
  queue_.pop_front();
  return e;
}

std::optional<pc::machine::InputEvent> TermInput::Poll(pc::machine::Clock& clock) {
  display_.Activate();
  Read(0, clock.NowUs());
  return Take(clock.NowUs());
}

std::optional<pc::machine::InputEvent> TermInput::Wait(pc::machine::Clock& clock) {
  display_.Activate();
  for (;;) {
    if (auto e = Take(clock.NowUs())) return e;
    if (end_of_input_ && decoder_.empty()) return std::nullopt;
    int timeout_ms = options_.console_locks ? static_cast<int>(kLockCheckUs / 1000) : kIdleWaitMs;
    if (const std::optional<uint64_t> deadline = decoder_.DeadlineUs()) {
      const uint64_t now = clock.NowUs();
      // Rounded up to whole milliseconds: with 300 us left, rounding down would give 0 and spin
      // until the deadline.
      const int until_ms = *deadline > now ? static_cast<int>((*deadline - now + 999) / 1000) : 0;
      timeout_ms = std::min(timeout_ms, until_ms);
    }
    Read(timeout_ms, clock.NowUs());
  }
}

bool TermInput::Exhausted(pc::machine::Clock& /*clock*/) {
  // Input may have ended while decoded or undecoded keys are still waiting, so all three must
  // hold.
  return end_of_input_ && decoder_.empty() && queue_.empty();
}

}  // namespace term
