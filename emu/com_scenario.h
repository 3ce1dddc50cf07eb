// A headless run of a DOS executable: the same scenario, devices and outcome
// as sim::RunScenario gives a native program, with the program's real code
// running on the emulated CPU.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "emu/com_runner.h"
#include "sim/scenario.h"

namespace emu {

// The outcome's text_attr stays 0: the run time's attribute lives inside
// the program, where nothing outside can ask for it. A program that faults
// (or goes past `limits`) throws emu::ProgramFault.
sim::Outcome RunComScenario(std::span<const uint8_t> image, const sim::Scenario& scenario,
                            const CpuLimits& limits = {});

// The bytes of a .COM file, at most ComRunner::kImageLimit of them.
struct Image {
  bool ok = false;
  std::vector<uint8_t> bytes;
  std::string error;  // why it cannot be run, as sim::AppendFile says
};
Image ReadImage(const std::string& path);

}  // namespace emu
