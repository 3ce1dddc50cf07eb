/*
 * Plays a stream of input events to the order program on a simulated PC and names the first
 * promise it broke. RunOrderSession builds the scenario from the OrderHost, runs it and gathers
 * what was left into a Left. BrokenPromise then takes the exit code as the run's claim of how it
 * ended, and holds the printed bytes, the console and the screen against that claim.
 */
#include "testing/orderform_session.h"

#include <algorithm>
#include <cstdio>

#include "orderform/order_form.h"
#include "orderform/orderform_main.h"
#include "pc/keys.h"
#include "sim/scenario.h"
#include "testing/expected_form.h"
#include "testing/screens.h"

namespace testlib {

std::string OrderReport(int code, int line) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at 0002:%04X.\r\n", code, line);
  return text;
}

int FaultCode(sim::PrinterMode mode) {
  switch (mode) {
    case sim::PrinterMode::kOffline:
      return 152;
    case sim::PrinterMode::kPaperOut:
      return 159;
    case sim::PrinterMode::kFault:
      return 160;
    case sim::PrinterMode::kGeneralFailure:
      return 162;
    default:
      return 0;
  }
}

namespace {

// What a run of the order program left, as its promises are judged.
struct Left {
  const std::vector<uint8_t>& printed;
  int printer_writes;
  const std::string& console;
  pc::machine::VideoView view;
  bool break_released;
};

// The line the byte at `offset` of `document` belongs to, 1-based.
int LineOf(const std::vector<uint8_t>& document, size_t offset) {
  int line = 1;
  for (size_t i = 0; i < offset && i < document.size(); ++i) {
    if (document[i] == '\n') ++line;
  }
  return line;
}

// The promise of an exit with 0 that the screen broke: cleared in the
// normal attribute, the cursor shown at the top left.
std::string ScreenFault(const OrderHost& host, const pc::machine::VideoView& view) {
  // A graphics start mode is left for colour text, which clears the screen in 07h.
  const bool text_mode = host.video_mode <= 3 || host.video_mode == 7;
  // The mask drops the blink bit: 9Fh under the cursor makes 1Fh the attribute expected in the
  // cleared cells.
  const uint8_t normal = text_mode ? static_cast<uint8_t>(host.attr_under_cursor & 0x7F) : 0x07;
  for (size_t i = 0; i < view.cells.size(); i += 2) {
    if (view.cells[i] != ' ' || view.cells[i + 1] != normal) {
      return "exit 0 with the screen not cleared in the normal attribute";
    }
  }
  if (view.cursor_col != 0 || view.cursor_row != 0 || !view.cursor_visible) {
    return "exit 0 without the cursor shown at the top left";
  }
  return {};
}

// The promise the run broke, by its exit code; empty when it kept them all.
std::string BrokenPromise(const OrderHost& host, pc::machine::RunResult result, const Left& left) {
  using pc::machine::RunEnd;
  if (result.end == RunEnd::kTimeLimit) return "the run went past its time bound";
  if (result.end == RunEnd::kWaiting) return "the run still waits after a space";
  const std::vector<uint8_t> document = ExpectedDocument(orderform::BuildVendorSettings());
  const std::vector<uint8_t>& printed = left.printed;
  // Holds for every exit code. The size is tested first because std::equal would read past the end
  // of a shorter document.
  if (printed.size() > document.size() ||
      !std::equal(printed.begin(), printed.end(), document.begin())) {
    return "the printer got something other than the start of the document";
  }
  // A fault shows only inside the document: of 500 bytes, a limit of 499 must fail, while a limit
  // of 500 lets them all through and exit 0 is right.
  const bool fits = host.printer_fail_after < document.size();
  const int code = result.exit_code;
  if (code == 0) {
    if (printed != document) return "exit 0 without the whole document";
    if (!left.console.empty()) return "exit 0 with a report";
    if (std::string fault = ScreenFault(host, left.view); !fault.empty()) return fault;
    // Only an empty heap is taken as surely too small; at other sizes either exit 0 or 203 can
    // pass.
    if (host.heap_bytes == 0) return "exit 0 without heap for the window";
    if (FaultCode(host.printer) != 0 && fits) return "exit 0 past a printer fault";
    if (host.printer == sim::PrinterMode::kAbsent) return "exit 0 without a printer";
  } else if (code == 255) {
    if (!left.break_released) return "exit 255 without Ctrl-Break";
    if (left.console.find("Runtime error") != std::string::npos) return "a report after Ctrl-Break";
  } else if (code == kOutOfMemory) {
    if (!printed.empty()) return "printed without heap for the window";
    if (left.console.rfind("Runtime error 203 at ", 0) != 0) return "no out-of-memory report";
  } else if (code == sim::ScriptedPrinter::kAbsentError) {
    if (host.printer != sim::PrinterMode::kAbsent) return "exit 5 with a printer";
    if (!printed.empty() || left.printer_writes != 0) return "written without a printer";
    if (left.console != OrderReport(code, 1)) return "wrong report without a printer";
  } else {
    // FaultCode gives 0 for a printer that does not fail, and the code is not 0 here, so an
    // unforeseen exit code is caught too.
    if (code != FaultCode(host.printer) || !fits) return "an exit code of no fault";
    if (printed.size() != host.printer_fail_after) {
      return "the printer holds more or less than it took before the fault";
    }
    // The count of bytes taken is also the offset of the first one refused, so its line is the one
    // whose write failed.
    if (left.console != OrderReport(code, LineOf(document, host.printer_fail_after))) {
      return "a report that names the wrong code or line";
    }
  }
  return {};
}

}  // namespace

OrderSessionResult RunOrderSession(std::vector<InputEvent> events, const OrderHost& host) {
  events.push_back(KeyEvent(pc::keys::KeyWordOf(' ')));

  sim::Scenario scenario;
  scenario.clock = pc::machine::Clock::Calendar{};
  scenario.printer = host.printer;
  scenario.printer_fail_after = host.printer_fail_after;
  scenario.heap_bytes = host.heap_bytes;
  pc::machine::MachineConfig& config = scenario.machine;
  config.video_mode = host.video_mode;
  config.screen = VariedHostScreen(25);
  // Must follow the fill above. Byte 1 is the attribute of the top-left cell, from which
  // ScreenFault derives the one it expects in text modes.
  config.screen[1] = host.attr_under_cursor;
  if (host.host_path) config.program_path = "C:\\QM\\VORNIK.EXE";
  // One minute plus a second for each event, the added space included: three events passed in give
  // 64 seconds.
  config.max_us = 60'000'000 + static_cast<uint64_t>(events.size()) * 1'000'000;

  StreamInput input(events);
  sim::OwnDevices own;
  own.input = &input;
  sim::ProgramRun run(scenario, own);

  OrderSessionResult out;
  out.result = run.Run(&orderform::Main);
  out.events_released = input.released();
  const Left left{run.printer().received(), run.printer().writes(), run.machine().console(),
                  run.machine().View(), input.break_released()};
  const std::string broken = BrokenPromise(host, out.result, left);
  if (!broken.empty()) {
    out.fault = broken + " (exit " + std::to_string(out.result.exit_code) + ", " +
                std::to_string(left.printed.size()) + " bytes printed, console \"" + left.console +
                "\")";
  }
  return out;
}

}  // namespace testlib
