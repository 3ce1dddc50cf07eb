/*
 * Builds a machine and its devices from a scenario, runs a program on it and gathers what the
 * devices recorded into an outcome. A host program's run wraps the machine's run and adds a heap
 * and run time; in both, Finish comes after the run has ended.
 */
#include "sim/scenario.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

// `machine_` is declared last, so the devices it is given pointers to are built before it and
// destroyed after it. The clock and printer are the scripted ones even when `own` replaces the
// rest.
ScriptedRun::ScriptedRun(const Scenario& scenario, const OwnDevices& own)
    : clock_(scenario.clock),
      input_(std::span<const ScriptStep>(scenario.keys)),
      printer_(scenario.printer, scenario.printer_fail_after),
      machine_(scenario.machine,
               pc::machine::Devices{own.display != nullptr ? own.display : &display_,
                                    own.input != nullptr ? own.input : &input_,
                                    own.speaker != nullptr ? own.speaker : &speaker_, &printer_,
                                    &clock_}) {
  display_.KeepFrames(&clock_, scenario.frame_limit, scenario.every_frame);
}

Outcome ScriptedRun::Finish(pc::machine::RunResult result) {
  Outcome outcome;
  outcome.result = result;
  // Must come before the tones are copied, or one still sounding would be missing from them.
  speaker_.Finish(clock_.NowUs());
  outcome.screen = Screen::Of(machine_.View());
  outcome.tones = speaker_.tones();
  outcome.printed = printer_.received();
  outcome.printer_writes = printer_.writes();
  outcome.console = machine_.console();
  outcome.snapshots = display_.snapshots();
  outcome.frames = display_.frames();
  outcome.frames_over_limit = display_.frames_over();
  outcome.elapsed_us = machine_.ElapsedUs();
  return outcome;
}

// Members are built in declaration order: the run time needs the machine and the heap in place.
ProgramRun::ProgramRun(const Scenario& scenario, const OwnDevices& own)
    : run_(scenario, own), heap_(scenario.heap_bytes), run_time_(run_.machine(), heap_) {}

pc::machine::RunResult ProgramRun::Run(const std::function<void(runtime::RunTime&)>& program) {
  return run_.machine().Run([&](pc::Bus&) { program(run_time_); });
}

Outcome ProgramRun::Finish(pc::machine::RunResult result) {
  Outcome outcome = run_.Finish(result);
  outcome.text_attr = run_time_.text_attr();
  return outcome;
}

Outcome RunScenario(ProgramMain program, const Scenario& scenario) {
  ProgramRun run(scenario);
  return run.Finish(run.Run(program));
}

std::vector<ScriptStep> Keys(std::string_view script) {
  ParsedScript parsed = ParseKeyScript(script);
  if (!parsed.ok) {
    std::fprintf(stderr, "bad key script at %zu: %s\n", parsed.error.offset,
                 parsed.error.message.c_str());
    std::abort();
  }
  return parsed.steps;
}

std::vector<uint8_t> CommandTail(std::string_view arguments) {
  // No arguments give an empty tail, not a lone blank; "/x" gives three bytes.
  if (arguments.empty()) return {};
  std::vector<uint8_t> tail;
  tail.reserve(arguments.size() + 1);
  tail.push_back(' ');
  tail.insert(tail.end(), arguments.begin(), arguments.end());
  return tail;
}

}  // namespace sim
