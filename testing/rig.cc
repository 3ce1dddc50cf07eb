/*
 * Turns a RigSetup into a scenario, runs a test body or a whole program on it, and reads video
 * memory back by linear address for the test to check.
 */
#include "testing/rig.h"

#include "pc/bios_data_area.h"

namespace testlib {

sim::Scenario Rig::ScenarioOf(const RigSetup& setup) {
  sim::Scenario scenario;
  scenario.machine = setup.machine;
  scenario.keys = sim::Keys(setup.keys);
  scenario.heap_bytes = setup.heap_bytes;
  scenario.clock = setup.clock;
  scenario.printer = setup.printer;
  scenario.printer_fail_after = setup.printer_fail_after;
  return scenario;
}

// The scenario member is declared before the run and so is built first; swapping the two would
// hand the run an unbuilt scenario.
Rig::Rig(const RigSetup& setup) : scenario_(ScenarioOf(setup)), run_(scenario_) {}

pc::machine::RunResult Rig::Run(const std::function<void(runtime::RunTime&)>& body) {
  return run_.Run([&](runtime::RunTime& run_time) {
    run_time.Start();
    body(run_time);
  });
}

pc::machine::RunResult Rig::RunMain(void (*program)(runtime::RunTime&)) {
  return run_.Run(program);
}

std::vector<uint8_t> Rig::Cells() const {
  std::vector<uint8_t> cells(4000);
  const pc::machine::Machine& machine = run_.machine();
  const uint32_t base = static_cast<uint32_t>(machine.video_segment()) << 4;
  for (uint32_t i = 0; i < cells.size(); ++i) cells[i] = machine.Peek(base + i);
  return cells;
}

void Rig::SetKeyboardFlags(uint8_t flags) {
  run_.machine().WriteByte(pc::bda::At(pc::bda::kKeyboardFlags), flags);
}

uint8_t Rig::Byte(int col, int row, int which) const {
  const pc::machine::Machine& machine = run_.machine();
  const uint32_t base = static_cast<uint32_t>(machine.video_segment()) << 4;
  // Two bytes a cell, character then attribute: column 3, row 2, which 1 is (80 + 2) * 2 + 1 = 165
  // bytes past the segment's start.
  return machine.Peek(base + static_cast<uint32_t>(((row - 1) * 80 + (col - 1)) * 2 + which));
}

}  // namespace testlib
