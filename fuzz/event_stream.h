// Input for the fuzzers and the soak: bytes turned into keyboard, mouse and
// Ctrl-Break events, and an input source that hands them out in order and
// counts what the program took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "pc/machine/devices.h"
#include "sim/key_script.h"

namespace reliability {

using pc::machine::InputEvent;
using pc::machine::InputKind;

inline constexpr uint16_t kEnterWord = 0x1C0D;
inline constexpr uint16_t kEscWord = 0x011B;
inline constexpr uint16_t kSpaceWord = 0x3920;

inline InputEvent KeyEvent(uint16_t word) {
  InputEvent e;
  e.kind = InputKind::kKey;
  e.key_word = word;
  return e;
}

// Keys the calculator and its prompts react to, and a few it refuses.
inline uint16_t TableKey(uint8_t index) {
  static constexpr char kChars[] = "0123456789.+-*/=CcMmDdRrx";
  static constexpr uint16_t kNamed[] = {
      kEnterWord,  // Enter
      0x3F00,      // F5
      0x4800,      // Up
      0x4B00,      // Left
      0x4D00,      // Right
      0x5000,      // Down
      0x3B00,      // F1
      0x3D00,      // F3
      0x4300,      // F9
      0x5200,      // Ins
      0x8500,      // F11, scan code above 127
  };
  constexpr size_t kCharCount = sizeof(kChars) - 1;
  const size_t i = index % (kCharCount + std::size(kNamed));
  if (i < kCharCount) return sim::KeyWordOf(kChars[i]);
  return kNamed[i - kCharCount];
}

// Turns bytes into events: one operation byte each, some with operands.
//   F0..FE, 00..BF  a key from TableKey
//   C0..DF          any BIOS key word (next two bytes, scan code first)
//   E0..E7          a mouse move (next byte: dx and dy, -8..7 each)
//   E8..E9 / EA..EB the left / right mouse button
//   EC              Ctrl-Break
//   ED, EE, EF      Caps, Num and Scroll Lock
//   FF              Esc
inline std::vector<InputEvent> DecodeEvents(std::span<const uint8_t> data) {
  std::vector<InputEvent> events;
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < data.size() ? data[at++] : 0; };
  while (at < data.size()) {
    const uint8_t op = next();
    InputEvent e;
    if (op >= 0xC0 && op <= 0xDF) {
      const uint8_t scan = next();
      e = KeyEvent(static_cast<uint16_t>(scan << 8 | next()));
    } else if (op >= 0xE0 && op <= 0xE7) {
      const uint8_t d = next();
      e.kind = InputKind::kMouseMove;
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
      e = KeyEvent(kEscWord);
    } else {
      e = KeyEvent(TableKey(op));
    }
    events.push_back(e);
  }
  return events;
}

// Hands out the events in order whenever the program looks, and counts them.
class StreamInput final : public pc::machine::InputSource {
 public:
  explicit StreamInput(const std::vector<InputEvent>& events) : events_(events) {}
  std::optional<InputEvent> Poll(pc::machine::Clock& /*clock*/) override { return Take(); }
  std::optional<InputEvent> Wait(pc::machine::Clock& /*clock*/) override { return Take(); }
  bool Exhausted(pc::machine::Clock& /*clock*/) override { return next_ >= events_.size(); }
  size_t released() const { return next_; }
  bool break_released() const { return break_released_; }
  // Called as each event is about to go out, with released() its index.
  void OnRelease(std::function<void()> hook) { on_release_ = std::move(hook); }

 private:
  std::optional<InputEvent> Take() {
    if (next_ >= events_.size()) return std::nullopt;
    if (on_release_) on_release_();
    const InputEvent& e = events_[next_++];
    if (e.kind == InputKind::kCtrlBreak) break_released_ = true;
    return e;
  }
  const std::vector<InputEvent>& events_;
  size_t next_ = 0;
  bool break_released_ = false;
  std::function<void()> on_release_;
};

}  // namespace reliability
