// A machine with scripted devices for service tests: calls go straight to
// the seam, and Run() is used where the machine stops a program.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "pc/bus.h"
#include "pc/machine/machine.h"
#include "sim/scenario.h"
#include "sim/scripted_devices.h"

namespace pc::machine {

class MachineTest : public ::testing::Test {
 protected:
  void Boot(std::string_view keys = "", sim::PrinterMode printer = sim::PrinterMode::kReady,
            size_t fail_after = 0) {
    scenario_.machine = config_;
    scenario_.keys = sim::Keys(keys);
    scenario_.printer = printer;
    scenario_.printer_fail_after = fail_after;
    scenario_.clock = Clock::Calendar{2026, 12, 31, 23, 59, 58};
    run_ = std::make_unique<sim::ScriptedRun>(scenario_);
    machine_ = &run_->machine();
  }

  Regs Call(uint8_t vector, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    machine_->Int(vector, r);
    return r;
  }

  // A cell of the active screen, 0-based.
  uint8_t Char(int col, int row) const { return Cell(col, row, 0); }
  uint8_t Attr(int col, int row) const { return Cell(col, row, 1); }
  uint8_t Cell(int col, int row, int byte) const {
    const uint32_t base = static_cast<uint32_t>(machine_->video_segment()) << 4;
    return machine_->Peek(base + static_cast<uint32_t>((row * 80 + col) * 2 + byte));
  }
  void PutString(FarAddr at, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
      machine_->WriteByte(at + static_cast<uint16_t>(i), static_cast<uint8_t>(text[i]));
    }
    machine_->WriteByte(at + static_cast<uint16_t>(text.size()), 0);
  }
  const sim::ScriptedPrinter& printer() const { return run_->printer(); }
  // What the run left so far: the tones up to now, the snapshots, the console.
  sim::Outcome Finish() { return run_->Finish({}); }

  MachineConfig config_;
  sim::Scenario scenario_;  // the run's keys live here
  std::unique_ptr<sim::ScriptedRun> run_;
  Machine* machine_ = nullptr;
};

}  // namespace pc::machine
