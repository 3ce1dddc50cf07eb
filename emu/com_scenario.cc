#include "emu/com_scenario.h"

#include <fstream>
#include <iterator>

#include "emu/com_runner.h"

namespace emu {

sim::Outcome RunComScenario(std::span<const uint8_t> image, const sim::Scenario& scenario,
                            const CpuLimits& limits) {
  sim::ScriptedRun run(scenario);
  ComRunner runner(run.machine(), image, limits);
  return run.Finish(run.machine().Run([&](pc::Bus&) { runner.Run(); }));
}

std::optional<std::vector<uint8_t>> ReadImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace emu
