#include "emu/com_scenario.h"

#include <fstream>
#include <iterator>

#include "emu/com_runner.h"
#include "pc/machine/clocks.h"

namespace emu {

sim::Outcome RunComScenario(std::span<const uint8_t> image, const sim::Scenario& scenario) {
  pc::machine::VirtualClock clock(scenario.clock);
  sim::ScriptedInput input(scenario.keys);
  sim::RecordingDisplay display;
  sim::RecordingSpeaker speaker;
  sim::ScriptedPrinter printer(scenario.printer, scenario.printer_fail_after);
  pc::machine::Machine machine(scenario.machine,
                               pc::machine::Devices{&display, &input, &speaker, &printer, &clock});
  ComRunner runner(machine, image);

  sim::Outcome outcome;
  outcome.result = machine.Run([&](pc::Bus&) { runner.Run(); });
  speaker.Finish(clock.NowUs());
  outcome.screen = sim::Screen::Of(machine.View());
  outcome.tones = speaker.tones();
  outcome.printed = printer.received();
  outcome.printer_writes = printer.writes();
  outcome.console = machine.console();
  outcome.snapshots = display.snapshots();
  outcome.elapsed_us = machine.ElapsedUs();
  return outcome;
}

std::optional<std::vector<uint8_t>> ReadImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace emu
