// One headless run of a program: a machine with scripted devices, set up as
// a scenario says, and everything the run left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine/clocks.h"
#include "pc/machine/machine.h"
#include "runtime/heap.h"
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
  size_t heap_bytes = runtime::Heap::kStandardBytes;
  pc::machine::Clock::Calendar clock{2026, 12, 20, 9, 30, 0};
  // Keep every frame presented that differs from the one before, up to this
  // many (0: none), with the time it was first shown (animations).
  size_t frame_limit = 0;
  // ... all of them (a cast's), or only those that show for a millisecond
  // or more (an APNG's: RecordingDisplay::KeepFrames).
  bool every_frame = true;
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
  std::vector<TimedFrame> frames;  // when the scenario keeps them
  bool frames_over_limit = false;  // the run presented more than it keeps
  uint64_t elapsed_us = 0;

  bool exited() const { return result.end == pc::machine::RunEnd::kExited; }
  bool waiting() const { return result.end == pc::machine::RunEnd::kWaiting; }
};

Outcome RunScenario(ProgramMain program, const Scenario& scenario);

// Devices a runner puts in place of the scripted ones: a display that checks
// every screen, an input of events of its own, a speaker that counts beeps.
// What a device of its own replaces records nothing in the outcome.
struct OwnDevices {
  pc::machine::Display* display = nullptr;
  pc::machine::InputSource* input = nullptr;
  pc::machine::Speaker* speaker = nullptr;
};

// The machine and scripted devices of one scenario, for any program on the
// machine: one built for the host (ProgramRun below), or a DOS executable
// on the emulated CPU. The keys stay the scenario's (a script can be long):
// the scenario must outlive the run.
class ScriptedRun {
 public:
  explicit ScriptedRun(const Scenario& scenario, const OwnDevices& own = {});
  ScriptedRun(const ScriptedRun&) = delete;
  ScriptedRun& operator=(const ScriptedRun&) = delete;

  pc::machine::Machine& machine() { return machine_; }
  const pc::machine::Machine& machine() const { return machine_; }
  const ScriptedPrinter& printer() const { return printer_; }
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

// A scripted run of a program built for the host: the machine, its devices,
// and a run time on the scenario's heap.
class ProgramRun {
 public:
  explicit ProgramRun(const Scenario& scenario, const OwnDevices& own = {});

  pc::machine::Machine& machine() { return run_.machine(); }
  const pc::machine::Machine& machine() const { return run_.machine(); }
  runtime::RunTime& run_time() { return run_time_; }
  const ScriptedPrinter& printer() const { return run_.printer(); }
  // Runs `program` on the machine until it ends, waits for ever or overruns.
  pc::machine::RunResult Run(const std::function<void(runtime::RunTime&)>& program);
  // Everything the run left behind, the run time's attribute too.
  Outcome Finish(pc::machine::RunResult result);

 private:
  ScriptedRun run_;
  std::vector<std::byte> heap_;
  runtime::RunTime run_time_;
};

// Parses a key script for a scenario; a malformed one is a programming
// error in a test, so it aborts with the parser's message.
std::vector<ScriptStep> Keys(std::string_view script);

// Turns text into a command tail as DOS passes it: a blank, then the text.
std::vector<uint8_t> CommandTail(std::string_view arguments);

}  // namespace sim
