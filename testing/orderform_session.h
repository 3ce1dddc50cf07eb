// One run of the order program over an arbitrary stream of input events,
// any printer (ready, absent, or failing in any way after any number of
// bytes) and any heap, with its promises checked at the end:
// - it ends, never stopping for time and never waiting for ever once a
//   closing key has come;
// - exit 0: the whole document reached the printer, nothing was reported,
//   and the screen is cleared in the normal attribute with the cursor shown
//   at the top left;
// - a printer fault: exit 150 + its critical-error code, the printer holds
//   exactly the document up to the fault, and the one-line report names the
//   code and the line whose write failed;
// - no printer: exit 5, nothing written, the report names the first line;
// - too little heap for the prompt window: the run time's out-of-memory
//   report and exit 203, nothing printed;
// - Ctrl-Break: as any other key for the wait, or exit 255 without a report;
//   the printer never holds more than a prefix of the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine/machine.h"
#include "sim/scripted_devices.h"
#include "testing/event_stream.h"

namespace testlib {

inline constexpr int kOutOfMemory = 203;

struct OrderHost {
  sim::PrinterMode printer = sim::PrinterMode::kReady;
  size_t printer_fail_after = 0;
  size_t heap_bytes = 65536;
  uint8_t video_mode = 3;
  uint8_t attr_under_cursor = 0x07;
  bool host_path = false;  // started as the package's main program's path
};

struct OrderSessionResult {
  pc::machine::RunResult result;
  size_t events_released = 0;
  std::string fault;  // empty when every promise held
};

// The order program's report of a failed line: "Runtime error NNN at 0002:LLLL.".
std::string OrderReport(int code, int line);

// The exit code of a printer that fails as `mode` says: 150 + its critical
// error; 0 for one that does not fail.
int FaultCode(sim::PrinterMode mode);

// Runs the order program over the events followed by a space, which ends
// its key wait.
OrderSessionResult RunOrderSession(std::vector<InputEvent> events, const OrderHost& host);

}  // namespace testlib
