#include "emu/com_scenario.h"

#include "sim/input_file.h"

namespace emu {

sim::Outcome RunComScenario(std::span<const uint8_t> image, const sim::Scenario& scenario,
                            const CpuLimits& limits) {
  sim::ScriptedRun run(scenario);
  ComRunner runner(run.machine(), image, limits);
  return run.Finish(run.machine().Run([&](pc::Bus&) { runner.Run(); }));
}

Image ReadImage(const std::string& path) {
  Image image;
  std::string bytes;
  image.ok = sim::AppendFile(path, ComRunner::kImageLimit, "a .COM program", bytes, image.error);
  image.bytes.assign(bytes.begin(), bytes.end());
  return image;
}

}  // namespace emu
