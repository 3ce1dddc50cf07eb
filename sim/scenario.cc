#include "sim/scenario.h"

#include <cstdio>
#include <cstdlib>

namespace sim {
namespace {

OutcomeObserver g_observer = nullptr;

}  // namespace

void ObserveOutcomes(OutcomeObserver observer) {
  g_observer = observer;
}

ScriptedRun::ScriptedRun(const Scenario& scenario)
    : clock_(scenario.clock),
      input_(std::span<const ScriptStep>(scenario.keys)),
      printer_(scenario.printer, scenario.printer_fail_after),
      machine_(scenario.machine,
               pc::machine::Devices{&display_, &input_, &speaker_, &printer_, &clock_}) {}

Outcome ScriptedRun::Finish(pc::machine::RunResult result) {
  Outcome outcome;
  outcome.result = result;
  speaker_.Finish(clock_.NowUs());
  outcome.screen = Screen::Of(machine_.View());
  outcome.tones = speaker_.tones();
  outcome.printed = printer_.received();
  outcome.printer_writes = printer_.writes();
  outcome.console = machine_.console();
  outcome.snapshots = display_.snapshots();
  outcome.elapsed_us = machine_.ElapsedUs();
  if (g_observer != nullptr) g_observer(outcome);
  return outcome;
}

Outcome RunScenario(ProgramMain program, const Scenario& scenario) {
  ScriptedRun run(scenario);
  std::vector<std::byte> heap(scenario.heap_bytes);
  runtime::RunTime run_time(run.machine(), heap);
  Outcome outcome = run.Finish(run.machine().Run([&](pc::Bus&) { program(run_time); }));
  outcome.text_attr = run_time.text_attr();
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

std::vector<uint8_t> VariedHostScreen(int rows) {
  std::vector<uint8_t> cells;
  for (int i = 0; i < rows * 80; ++i) {
    uint8_t ch = static_cast<uint8_t>(33 + (i * 37) % 220);
    if (ch == 0xC9) ch = 'x';
    cells.push_back(ch);
    cells.push_back(static_cast<uint8_t>((i * 13 + 5) % 256));
  }
  return cells;
}

std::vector<uint8_t> CommandTail(std::string_view arguments) {
  if (arguments.empty()) return {};
  std::vector<uint8_t> tail;
  tail.reserve(arguments.size() + 1);
  tail.push_back(' ');
  tail.insert(tail.end(), arguments.begin(), arguments.end());
  return tail;
}

}  // namespace sim
