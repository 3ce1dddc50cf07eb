#include "apps/terminal_run.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "apps/session_recorder.h"
#include "pc/machine/machine.h"
#include "pc/psp.h"
#include "runtime/heap.h"
#include "runtime/run_time.h"

namespace apps {
namespace {

std::vector<uint8_t> CommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    tail += ' ';
    tail += argv[i];
  }
  if (tail.size() > pc::psp::kTypedTailMax) tail.resize(pc::psp::kTypedTailMax);
  return std::vector<uint8_t>(tail.begin(), tail.end());
}

// The PC at power-on: over the host's screen with its cursor, the console's
// lock keys, the mouse if asked for, the arguments as its command tail.
pc::machine::MachineConfig MachineConfigFor(const term::FrontEnd& front_end, int argc,
                                            char** argv) {
  pc::machine::MachineConfig config;
  const term::HostScreen& host = front_end.host_screen();
  config.screen = host.cells;
  config.cursor_col = host.cursor_col + 1;
  config.cursor_row = host.cursor_row + 1;
  config.keyboard_flags = front_end.keyboard_flags();
  config.mouse_installed = front_end.mouse();
  config.command_tail = CommandTail(argc, argv);
  config.program_path = front_end.program_path();
  config.max_us = std::numeric_limits<uint64_t>::max() / 2;  // a person may take their time
  return config;
}

RecordingStart RecordingStartOf(term::FrontEnd& front_end,
                                const pc::machine::MachineConfig& config) {
  RecordingStart start;
  start.program = std::string(front_end.program_name());
  const auto& tail = config.command_tail;
  if (!tail.empty()) start.tail.assign(tail.begin() + 1, tail.end());
  start.screen = config.screen;
  start.cursor_col = config.cursor_col;
  start.cursor_row = config.cursor_row;
  start.keyboard_flags = config.keyboard_flags;
  start.mouse = config.mouse_installed;
  start.program_path = config.program_path;
  start.calendar = front_end.devices().clock->StartCalendar();
  return start;
}

struct Ran {
  pc::machine::RunResult result;
  std::string console;
  bool quit = false;  // the quit key ended it
};

Ran RunMachine(term::FrontEnd& front_end, const pc::machine::MachineConfig& config,
               TerminalMain main) {
  Ran ran;
  pc::machine::Devices devices = front_end.devices();
  // With QUILLA_RECORD, the keys reach the machine through the recorder.
  std::optional<SessionRecorder> recorder;
  if (front_end.recording().open()) {
    recorder.emplace(*devices.input, front_end.recording(), RecordingStartOf(front_end, config),
                     static_cast<uint32_t>(front_end.settings().record_min_pause_ms),
                     devices.clock->NowUs());
    devices.input = &*recorder;
  }
  pc::machine::Machine machine(config, devices);
  // The program reaches the machine through a bus that notes whether it
  // only waits for input, which tells the clock how long an idle poll may
  // sleep.
  term::WatchingBus bus(machine, front_end.watch());
  front_end.Attach(bus, [&machine] { return machine.View(); });
  std::vector<std::byte> heap(runtime::Heap::kStandardBytes);
  runtime::RunTime run_time(bus, heap);
  try {
    ran.result = machine.Run([&](pc::Bus&) { main(run_time); });
    front_end.Flush();  // the last frame, held back if keys were still waiting
  } catch (const term::QuitKeyPressed&) {
    ran.quit = true;
  }
  front_end.Detach();
  ran.console = machine.console();
  return ran;
}

int ExitCodeOf(const pc::machine::RunResult& result, const term::FrontEnd& front_end) {
  switch (result.end) {
    case pc::machine::RunEnd::kExited:
      return result.exit_code;
    case pc::machine::RunEnd::kWaiting:
      front_end.Say("the terminal's input ended while the program waited for a key");
      return 1;
    case pc::machine::RunEnd::kTimeLimit:
      break;
  }
  return 1;
}

}  // namespace

int RunOnTerminal(const term::FrontEndProgram& program, TerminalMain main, int argc, char** argv) {
  int refusal = 0;
  const std::unique_ptr<term::FrontEnd> front_end = term::FrontEnd::Open(program, refusal);
  if (front_end == nullptr) return refusal;
  const Ran ran = RunMachine(*front_end, MachineConfigFor(*front_end, argc, argv), main);
  // Ended from outside the PC: the terminal back, and nothing more said.
  if (ran.quit) return front_end->Abandon();
  front_end->GiveBack(ran.console);
  for (const std::string& problem :
       {front_end->recording().screen_problem(), front_end->recording().problem()}) {
    if (!problem.empty()) front_end->Say("QUILLA_RECORD: " + problem);
  }
  return front_end->Report(ExitCodeOf(ran.result, *front_end));
}

}  // namespace apps
