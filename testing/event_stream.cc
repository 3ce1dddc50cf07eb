/*
 * Turns fuzz bytes or key scripts into input events and hands them out one at a time. Both
 * DecodeEvents and TableKey get their key words from elsewhere and wrap them with KeyEvent, while
 * Take feeds the program from the finished list, which StreamInput holds by reference and which
 * must therefore outlive it.
 */
#include "testing/event_stream.h"

#include <array>
#include <string>

#include "pc/keys.h"
#include "sim/key_script.h"
#include "sim/scenario.h"
#include "testing/calc_keys.h"

namespace testlib {

InputEvent KeyEvent(uint16_t word) {
  InputEvent e;
  e.kind = InputKind::kKey;
  e.key_word = word;
  return e;
}

std::vector<InputEvent> EventsOf(std::string_view script) {
  std::vector<InputEvent> events;
  for (const sim::ScriptStep& step : sim::Keys(script)) events.push_back(step.event());
  return events;
}

uint16_t TableKey(uint8_t index) {
  static const std::array<uint16_t, kCalcKeys.size()> kWords = [] {
    std::array<uint16_t, kCalcKeys.size()> words{};
    // Only the first event of each entry counts; at(0) throws if an entry yields none.
    for (size_t i = 0; i < kCalcKeys.size(); ++i) {
      words[i] = EventsOf(kCalcKeys[i]).at(0).key_word;
    }
    return words;
  }();
  return kWords[index % kWords.size()];
}

std::vector<InputEvent> DecodeEvents(std::span<const uint8_t> data) {
  std::vector<InputEvent> events;
  size_t at = 0;
  // Past the end this gives 0, so a cut-off operation still decodes: a final E0 alone becomes a
  // move by -8, -8.
  auto next = [&]() -> uint8_t { return at < data.size() ? data[at++] : 0; };
  while (at < data.size()) {
    const uint8_t op = next();
    InputEvent e;
    if (op >= 0xC0 && op <= 0xDF) {
      // Read in its own statement because the scan code must come first: C0 1C 0D gives 1C0D.
      const uint8_t scan = next();
      e = KeyEvent(static_cast<uint16_t>(scan << 8 | next()));
    } else if (op >= 0xE0 && op <= 0xE7) {
      const uint8_t d = next();
      e.kind = InputKind::kMouseMove;
      // The low nibble is dx and the high one dy: 97h gives -1 and 1.
      e.dx = (d & 15) - 8;
      e.dy = (d >> 4) - 8;
    } else if (op >= 0xE8 && op <= 0xEB) {
      e.kind = InputKind::kMouseButton;
      e.button = op <= 0xE9 ? pc::machine::MouseButton::kLeft : pc::machine::MouseButton::kRight;
    } else if (op == 0xEC) {
      e.kind = InputKind::kCtrlBreak;
    } else if (op == 0xED) {
      e.kind = InputKind::kToggleCaps;
    } else if (op == 0xEE) {
      e.kind = InputKind::kToggleNum;
    } else if (op == 0xEF) {
      e.kind = InputKind::kToggleScroll;
    } else if (op == 0xFF) {
      e = KeyEvent(pc::keys::WordOf(pc::keys::Named::kEsc));
    } else {
      e = KeyEvent(TableKey(op));
    }
    events.push_back(e);
  }
  return events;
}

std::optional<InputEvent> StreamInput::Take() {
  if (next_ >= events_.size()) return std::nullopt;
  // Must run before next_ advances, so that released() is still this event's index.
  if (on_release_) on_release_();
  const InputEvent& e = events_[next_++];
  if (e.kind == InputKind::kCtrlBreak) break_released_ = true;
  return e;
}

}  // namespace testlib
