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
  config.screen[1] = host.attr_under_cursor;
  if (host.host_path) config.program_path = "C:\\QM\\VORNIK.EXE";
  config.max_us = 60'000'000 + static_cast<uint64_t>(events.size()) * 1'000'000;

  StreamInput input(events);
  sim::OwnDevices own;
  own.input = &input;
  sim::ProgramRun run(scenario, own);
  const pc::machine::Machine& machine = run.machine();

  OrderSessionResult out;
  out.result = run.Run(&orderform::Main);
  out.events_released = input.released();

  const orderform::VendorSettings vendor = orderform::BuildVendorSettings();
  const std::vector<uint8_t> document = ExpectedDocument(vendor);
  const std::vector<uint8_t>& printed = run.printer().received();
  const std::string& console = machine.console();
  const int code = out.result.exit_code;
  auto fail = [&](const std::string& what) {
    out.fault = what + " (exit " + std::to_string(code) + ", " + std::to_string(printed.size()) +
                " bytes printed, console \"" + console + "\")";
  };
  using pc::machine::RunEnd;
  if (out.result.end == RunEnd::kTimeLimit) return fail("the run went past its time bound"), out;
  if (out.result.end == RunEnd::kWaiting) return fail("the run still waits after a space"), out;
  if (printed.size() > document.size() ||
      !std::equal(printed.begin(), printed.end(), document.begin())) {
    return fail("the printer got something other than the start of the document"), out;
  }
  // The line the byte at `offset` belongs to, 1-based.
  auto line_of = [&](size_t offset) {
    int line = 1;
    for (size_t i = 0; i < offset && i < document.size(); ++i) {
      if (document[i] == '\n') ++line;
    }
    return line;
  };
  const bool fits = host.printer_fail_after < document.size();
  if (code == 0) {
    if (printed != document) return fail("exit 0 without the whole document"), out;
    if (!console.empty()) return fail("exit 0 with a report"), out;
    const pc::machine::VideoView view = machine.View();
    // A graphics start mode is left for colour text, which clears the screen in 07h.
    const bool text_mode = host.video_mode <= 3 || host.video_mode == 7;
    const uint8_t normal = text_mode ? static_cast<uint8_t>(host.attr_under_cursor & 0x7F) : 0x07;
    for (size_t i = 0; i < view.cells.size(); i += 2) {
      if (view.cells[i] != ' ' || view.cells[i + 1] != normal) {
        return fail("exit 0 with the screen not cleared in the normal attribute"), out;
      }
    }
    if (view.cursor_col != 0 || view.cursor_row != 0 || !view.cursor_visible) {
      return fail("exit 0 without the cursor shown at the top left"), out;
    }
    if (host.heap_bytes == 0) return fail("exit 0 without heap for the window"), out;
    if (FaultCode(host.printer) != 0 && fits) return fail("exit 0 past a printer fault"), out;
    if (host.printer == sim::PrinterMode::kAbsent) return fail("exit 0 without a printer"), out;
  } else if (code == 255) {
    if (!input.break_released()) return fail("exit 255 without Ctrl-Break"), out;
    if (!console.empty() && console.find("Runtime error") != std::string::npos) {
      return fail("a report after Ctrl-Break"), out;
    }
  } else if (code == kOutOfMemory) {
    if (!printed.empty()) return fail("printed without heap for the window"), out;
    if (console.rfind("Runtime error 203 at ", 0) != 0) return fail("no out-of-memory report"), out;
  } else if (code == sim::ScriptedPrinter::kAbsentError) {
    if (host.printer != sim::PrinterMode::kAbsent) return fail("exit 5 with a printer"), out;
    if (!printed.empty() || run.printer().writes() != 0)
      return fail("written without a printer"), out;
    if (console != OrderReport(code, 1)) return fail("wrong report without a printer"), out;
  } else {
    if (code != FaultCode(host.printer) || !fits) return fail("an exit code of no fault"), out;
    if (printed.size() != host.printer_fail_after) {
      return fail("the printer holds more or less than it took before the fault"), out;
    }
    if (console != OrderReport(code, line_of(host.printer_fail_after))) {
      return fail("a report that names the wrong code or line"), out;
    }
  }
  return out;
}

}  // namespace testlib
