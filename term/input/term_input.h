// Keys, Ctrl-C and mouse reports from the terminal, as the machine's input.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "pc/machine/devices.h"
#include "term/display/terminal_display.h"
#include "term/input/keys.h"
#include "term/input/tty_line.h"

namespace term {

// The lock flags of a Linux console (KDGKBLED) as the bits of the BIOS flag
// byte 0040:0017; nothing when `fd` is not a Linux console.
std::optional<uint8_t> ConsoleLockFlags(int fd);

class TermInput final : public pc::machine::InputSource {
 public:
  struct Options {
    int fd = 0;  // the terminal, for a Linux console's lock keys
    bool mouse = false;
    bool console_locks = false;  // follow Caps and Num Lock of a Linux console
    uint8_t lock_flags = 0;      // their state at the start
  };
  TermInput(Options options, TtyLine& line, TerminalDisplay& display);

  std::optional<pc::machine::InputEvent> Poll(pc::machine::Clock& clock) override;
  std::optional<pc::machine::InputEvent> Wait(pc::machine::Clock& clock) override;
  bool Exhausted(pc::machine::Clock& clock) override;

  // The program polled and found nothing: sleeps until input arrives or
  // `max_us` passes (no value: no bound; less when a lone Esc or the
  // console's locks must be looked at sooner).
  void Idle(std::optional<uint64_t> max_us);

  // Whether input waits that the program will be handed without waiting: a
  // decoded event, or bytes the terminal holds. The display holds its frame
  // back meanwhile.
  bool Pending();
  // Before the process sleeps: the frame held back is drawn.
  void ShowHeldFrame() { display_.Flush(); }

 private:
  // How long a wait may last before something here must be looked at.
  std::optional<uint64_t> WaitBoundUs() const;
  void CheckLocks(uint64_t now_us);
  std::optional<pc::machine::InputEvent> Take();
  void Decode();  // the next decided event into the queue, if it is empty
  void Translate(const TermEvent& event);

  Options options_;
  TtyLine& line_;
  TerminalDisplay& display_;
  std::deque<pc::machine::InputEvent> queue_;
  int mouse_col_ = 40;  // where the machine's pointer starts
  int mouse_row_ = 12;
  uint8_t locks_ = 0;
  uint64_t locks_checked_us_ = 0;
  bool just_waited_ = false;  // an idle wait read the terminal a moment ago
};

}  // namespace term
