/*
 * Sizes DOS memory from a note in the program's image, runs the program on a scripted machine
 * built with that size, and returns the outcome.
 */
#include "emu/com_scenario.h"

#include <algorithm>

#include "sim/input_file.h"

namespace emu {

std::optional<uint16_t> FixedParagraphs(std::span<const uint8_t> image) {
  // JMP SHORT over "QA" and one word.
  if (image.size() < 6 || image[0] != 0xEB || image[1] != 0x04 || image[2] != 'Q' ||
      image[3] != 'A') {
    return std::nullopt;
  }
  // Low byte first: an image starting EB 04 51 41 34 12 gives 1234h.
  return static_cast<uint16_t>(image[4] | (image[5] << 8));
}

uint16_t MemoryEndForHeap(std::span<const uint8_t> image, size_t heap_bytes) {
  const pc::machine::MachineConfig defaults;
  const std::optional<uint16_t> fixed = FixedParagraphs(image);
  if (!fixed) return defaults.memory_end;
  // Summed in size_t, as 16 bits could wrap: a 1 MiB heap alone adds 65536 paragraphs, which the
  // limit then cuts down.
  const size_t end = pc::machine::Machine::kPspSegment + size_t{*fixed} + heap_bytes / 16;
  return static_cast<uint16_t>(std::min<size_t>(end, pc::machine::Machine::kMemoryEndLimit));
}

sim::Outcome RunComScenario(std::span<const uint8_t> image, const sim::Scenario& scenario,
                            const CpuLimits& limits) {
  sim::Scenario on_dos = scenario;
  // Set before the machine is built, since the runner places the stack by the memory top it finds
  // in the PSP.
  on_dos.machine.memory_end = MemoryEndForHeap(image, scenario.heap_bytes);
  sim::ScriptedRun run(on_dos);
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
