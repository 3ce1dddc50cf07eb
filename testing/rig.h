// A simulated PC with scripted devices and a run time, for tests that drive
// a layer's services directly from a test body rather than through a whole
// program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "pc/machine/machine.h"
#include "runtime/run_time.h"
#include "sim/scenario.h"

namespace testlib {

struct RigSetup {
  pc::machine::MachineConfig machine;
  std::string_view keys;
  size_t heap_bytes = 65536;
  pc::machine::Clock::Calendar clock{2026, 3, 5, 9, 30, 0};
  sim::PrinterMode printer = sim::PrinterMode::kReady;
  size_t printer_fail_after = 0;
};

class Rig {
 public:
  explicit Rig(const RigSetup& setup = {});

  // Runs `body` as the program; the run time is started first.
  pc::machine::RunResult Run(const std::function<void(runtime::RunTime&)>& body);
  // Runs a whole program, which starts the run time itself.
  pc::machine::RunResult RunMain(void (*program)(runtime::RunTime&));

  pc::machine::Machine& machine() { return run_.machine(); }
  runtime::RunTime& run_time() { return run_.run_time(); }
  const sim::ScriptedPrinter& printer() const { return run_.printer(); }

  // What the screen shows now.
  sim::Screen screen() const { return sim::Screen::Of(run_.machine().View()); }
  // Cells of the active adapter, 1-based.
  uint8_t Char(int col, int row) const { return Byte(col, row, 0); }
  uint8_t Attr(int col, int row) const { return Byte(col, row, 1); }
  // The whole 80 x 25 screen, 4000 bytes.
  std::vector<uint8_t> Cells() const;
  void SetKeyboardFlags(uint8_t flags);

 private:
  static sim::Scenario ScenarioOf(const RigSetup& setup);
  uint8_t Byte(int col, int row, int which) const;

  sim::Scenario scenario_;  // the run's keys live here
  sim::ProgramRun run_;
};

}  // namespace testlib
