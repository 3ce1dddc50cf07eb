// One headless run of a program: a machine with scripted devices, set up as
// a scenario says, and everything the run left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine/clocks.h"
#include "pc/machine/machine.h"
#include "runtime/run_time.h"
#include "sim/key_script.h"
#include "sim/scripted_devices.h"

namespace sim {

using ProgramMain = void (*)(runtime::RunTime&);

struct Scenario {
  pc::machine::MachineConfig machine;
  std::vector<ScriptStep> keys;
  PrinterMode printer = PrinterMode::kReady;
  size_t printer_fail_after = 0;
  size_t heap_bytes = 65536;
  pc::machine::Clock::Calendar clock{2026, 12, 20, 9, 30, 0};
};

struct Outcome {
  pc::machine::RunResult result;
  Screen screen;
  uint8_t text_attr = 0;
  std::vector<Tone> tones;
  std::vector<uint8_t> printed;
  int printer_writes = 0;
  std::string console;
  std::vector<Screen> snapshots;
  uint64_t elapsed_us = 0;

  bool exited() const { return result.end == pc::machine::RunEnd::kExited; }
  bool waiting() const { return result.end == pc::machine::RunEnd::kWaiting; }
};

Outcome RunScenario(ProgramMain program, const Scenario& scenario);

// The machine and scripted devices of one scenario, for runners that put
// something other than a native program on the machine (a DOS executable on
// the emulated CPU, say). The keys stay the scenario's (a script can be
// long): the scenario must outlive the run.
class ScriptedRun {
 public:
  explicit ScriptedRun(const Scenario& scenario);
  pc::machine::Machine& machine() { return machine_; }
  // Everything the run left behind, once it has ended with `result`.
  Outcome Finish(pc::machine::RunResult result);

 private:
  pc::machine::VirtualClock clock_;
  ScriptedInput input_;
  RecordingDisplay display_;
  RecordingSpeaker speaker_;
  ScriptedPrinter printer_;
  pc::machine::Machine machine_;
};

// Test harnesses may watch every outcome (to keep the screen of a failing
// test, say); nullptr stops watching.
using OutcomeObserver = void (*)(const Outcome&);
void ObserveOutcomes(OutcomeObserver observer);

// Parses a key script for a scenario; a malformed one is a programming
// error in a test, so it aborts with the parser's message.
std::vector<ScriptStep> Keys(std::string_view script);

// A host screen of `rows` rows in which every cell differs from its
// neighbours in character and attribute and none is a double-line top-left
// corner (C9h), so that a picture drawn over it can be told apart and found.
std::vector<uint8_t> VariedHostScreen(int rows);

// Turns text into a command tail as DOS passes it: a blank, then the text.
std::vector<uint8_t> CommandTail(std::string_view arguments);

}  // namespace sim
