// Keys, Ctrl-C and mouse reports from the terminal, as the machine's input.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "pc/machine/devices.h"
#include "term/curses_display.h"
#include "term/keys.h"

namespace term {

// The lock flags of a Linux console (KDGKBLED) as the bits of the BIOS flag
// byte 0040:0017; nothing when `fd` is not a Linux console.
std::optional<uint8_t> ConsoleLockFlags(int fd);

class TermInput final : public pc::machine::InputSource {
 public:
  struct Options {
    int fd = 0;
    bool utf8 = true;
    bool mouse = false;
    bool console_locks = false;  // follow Caps and Num Lock of a Linux console
    uint8_t lock_flags = 0;      // their state at the start
    // A single-byte locale: its characters 80h..FFh in code page 437.
    std::optional<HighByteMap> high_bytes;
  };
  TermInput(Options options, CursesDisplay& display);

  std::optional<pc::machine::InputEvent> Poll(pc::machine::Clock& clock) override;
  std::optional<pc::machine::InputEvent> Wait(pc::machine::Clock& clock) override;
  bool Exhausted(pc::machine::Clock& clock) override;

 private:
  void Read(int timeout_ms, uint64_t now_us);
  void CheckLocks(uint64_t now_us);
  std::optional<pc::machine::InputEvent> Take(uint64_t now_us);
  void Translate(const TermEvent& event);

  Options options_;
  CursesDisplay& display_;
  KeyDecoder decoder_;
  std::deque<pc::machine::InputEvent> queue_;
  bool end_of_input_ = false;
  int mouse_col_ = 40;  // where the machine's pointer starts
  int mouse_row_ = 12;
  uint8_t locks_ = 0;
  uint64_t locks_checked_us_ = 0;
};

}  // namespace term
