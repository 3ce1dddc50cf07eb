// A simulated PC with scripted devices and a run time, for tests that drive
// the order program's modules directly from a test body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "pc/machine/clocks.h"
#include "pc/machine/machine.h"
#include "runtime/run_time.h"
#include "sim/scenario.h"
#include "sim/scripted_devices.h"

namespace orderform_test {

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
  explicit Rig(const RigSetup& setup = {})
      : clock_(setup.clock),
        input_(sim::Keys(setup.keys)),
        printer_(setup.printer, setup.printer_fail_after),
        machine_(setup.machine,
                 pc::machine::Devices{&display_, &input_, &speaker_, &printer_, &clock_}),
        heap_(setup.heap_bytes),
        run_time_(machine_, heap_) {}

  // Runs `body` as the program; the run time is started first.
  pc::machine::RunResult Run(const std::function<void(runtime::RunTime&)>& body) {
    return machine_.Run([&](pc::Bus&) {
      run_time_.Start();
      body(run_time_);
    });
  }

  // Runs a whole program, which starts the run time itself.
  pc::machine::RunResult RunMain(void (*program)(runtime::RunTime&)) {
    return machine_.Run([&](pc::Bus&) { program(run_time_); });
  }

  pc::machine::Machine& machine() { return machine_; }
  runtime::RunTime& run_time() { return run_time_; }
  const sim::ScriptedPrinter& printer() const { return printer_; }

  // Cells of the active adapter, 1-based.
  uint8_t Char(int col, int row) const { return Byte(col, row, 0); }
  uint8_t Attr(int col, int row) const { return Byte(col, row, 1); }
  // The whole 80 x 25 screen, 4000 bytes.
  std::vector<uint8_t> Cells() const {
    std::vector<uint8_t> cells(4000);
    const uint32_t base = static_cast<uint32_t>(machine_.video_segment()) << 4;
    for (uint32_t i = 0; i < cells.size(); ++i) cells[i] = machine_.Peek(base + i);
    return cells;
  }
  void SetKeyboardFlags(uint8_t flags) { machine_.Poke(0x417, flags); }

 private:
  uint8_t Byte(int col, int row, int which) const {
    const uint32_t base = static_cast<uint32_t>(machine_.video_segment()) << 4;
    return machine_.Peek(base + static_cast<uint32_t>(((row - 1) * 80 + (col - 1)) * 2 + which));
  }

  pc::machine::VirtualClock clock_;
  sim::ScriptedInput input_;
  sim::RecordingDisplay display_;
  sim::RecordingSpeaker speaker_;
  sim::ScriptedPrinter printer_;
  pc::machine::Machine machine_;
  std::vector<std::byte> heap_;
  runtime::RunTime run_time_;
};

// A screen where every cell differs from its neighbours in character and
// attribute, so that a misplaced byte shows.
inline std::vector<uint8_t> PatternedScreen() {
  std::vector<uint8_t> cells(4000);
  for (size_t i = 0; i < 2000; ++i) {
    cells[2 * i] = static_cast<uint8_t>('!' + i % 90);
    cells[2 * i + 1] = static_cast<uint8_t>(i * 37 % 256);
  }
  return cells;
}

inline std::vector<uint8_t> FilledScreen(uint8_t ch, uint8_t attr) {
  std::vector<uint8_t> cells(4000);
  for (size_t i = 0; i < 2000; ++i) {
    cells[2 * i] = ch;
    cells[2 * i + 1] = attr;
  }
  return cells;
}

}  // namespace orderform_test
