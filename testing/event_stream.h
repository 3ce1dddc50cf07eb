// Input for the fuzzers, the soak and the session tests: bytes or a key
// script turned into keyboard, mouse and Ctrl-Break events, and an input
// source that hands them out in order and counts what the program took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pc/machine/devices.h"

namespace testlib {

using pc::machine::InputEvent;
using pc::machine::InputKind;

InputEvent KeyEvent(uint16_t word);

// The events of a key script (which must be well formed).
std::vector<InputEvent> EventsOf(std::string_view script);

// The key word of entry `index` of the calculator's keys (testing/calc_keys.h),
// counted round.
uint16_t TableKey(uint8_t index);

// Turns bytes into events: one operation byte each, some with operands.
//   F0..FE, 00..BF  a key from TableKey
//   C0..DF          any BIOS key word (next two bytes, scan code first)
//   E0..E7          a mouse move (next byte: dx and dy, -8..7 each)
//   E8..E9 / EA..EB the left / right mouse button
//   EC              Ctrl-Break
//   ED, EE, EF      Caps, Num and Scroll Lock
//   FF              Esc
std::vector<InputEvent> DecodeEvents(std::span<const uint8_t> data);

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
  std::optional<InputEvent> Take();

  const std::vector<InputEvent>& events_;
  size_t next_ = 0;
  bool break_released_ = false;
  std::function<void()> on_release_;
};

}  // namespace testlib
