// One run of the calculator over an arbitrary stream of input events, with
// its promises to the host checked throughout: the fuzzer and the soak share
// it.
//
// Checked on every screen the machine presents (each key wait, each delay and
// the end) and at the end of the run:
// - no cell outside the calculator's rectangle and row 25 differs from the
//   host's screen. Exempt are the cells a memory value too long for its line
//   runs on into past the right frame edge (the memory command writes it
//   whole, as console output that wraps at the screen's edge), and the "^C"
//   that Ctrl-Break in the memory prompt writes at the cursor right behind
//   it;
// - the run never stops for time and never waits for ever once the closing
//   keys have come;
// - a key refused with an error beep changes nothing on the screen;
// - after any events the calculator still computes 12 + 3 = 15.00;
// - Ctrl-Break ends it with 255, otherwise it ends with 0;
// - after an exit with 0 every cell, the cursor's place and its shape are as
//   the host left them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine/machine.h"
#include "testing/calc_host.h"
#include "testing/event_stream.h"

namespace testlib {

struct CalcSessionResult {
  pc::machine::RunResult result;
  size_t events_released = 0;
  long screens_checked = 0;
  std::string fault;  // empty when every promise held
};

// Keys that bring the calculator back to its key loop from wherever the
// events left it and then compute 12 + 3 with 2 decimals: Enter leaves the
// reposition mode, closes the memory prompt and is refused by the decimals
// prompt, which the 2 then closes; C clears whatever was typed. The
// calculator is looked at, then Esc ends it.
inline constexpr char kClosingKeys[] = "{Enter}2CD212+3={Snap}{Esc}";
inline constexpr std::string_view kClosingDisplay = "          15.00";

// Runs the calculator over the events followed by the closing keys.
CalcSessionResult RunCalcSession(std::vector<InputEvent> events, const CalcHost& host);

// A host set up from a few bytes: mouse, adapter, rows, the cursor's shape
// and place.
CalcHost HostFrom(uint8_t flags, uint8_t shape, uint16_t place);

}  // namespace testlib
