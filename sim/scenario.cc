#include "sim/scenario.h"

#include <cstdio>
#include <cstdlib>

#include "pc/machine/clocks.h"

namespace sim {
namespace {

OutcomeObserver g_observer = nullptr;

}  // namespace

void ObserveOutcomes(OutcomeObserver observer) {
  g_observer = observer;
}

Outcome RunScenario(ProgramMain program, const Scenario& scenario) {
  pc::machine::VirtualClock clock(scenario.clock);
  ScriptedInput input(scenario.keys);
  RecordingDisplay display;
  RecordingSpeaker speaker;
  ScriptedPrinter printer(scenario.printer, scenario.printer_fail_after);
  pc::machine::Machine machine(scenario.machine,
                               pc::machine::Devices{&display, &input, &speaker, &printer, &clock});
  std::vector<std::byte> heap(scenario.heap_bytes);
  runtime::RunTime run_time(machine, heap);

  Outcome outcome;
  outcome.result = machine.Run([&](pc::Bus&) { program(run_time); });
  speaker.Finish(clock.NowUs());
  outcome.screen = Screen::Of(machine.View());
  outcome.text_attr = run_time.text_attr();
  outcome.tones = speaker.tones();
  outcome.printed = printer.received();
  outcome.printer_writes = printer.writes();
  outcome.console = machine.console();
  outcome.snapshots = display.snapshots();
  outcome.elapsed_us = machine.ElapsedUs();
  if (g_observer != nullptr) g_observer(outcome);
  return outcome;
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
  if (arguments.empty()) return {};
  const std::string text = " " + std::string(arguments);
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace sim
