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
//
// The scenario's heap size becomes the machine's memory: DOS has exactly
// what the program needs besides its heap, and the heap's bytes in whole
// paragraphs (so a heap of n bytes is n rounded down to a multiple of 16),
// within conventional memory. A program of the dos build keeps 64 KiB at
// most, so a large heap is what fits in its segment.
sim::Outcome RunComScenario(std::span<const uint8_t> image, const sim::Scenario& scenario,
                            const CpuLimits& limits = {});

// The paragraphs a program of the dos build needs from its PSP on besides
// its heap, from the memory note after its first jump; nothing for a .COM
// without one.
std::optional<uint16_t> FixedParagraphs(std::span<const uint8_t> image);

// Where DOS memory ends for `image` to get a heap of `heap_bytes`; the
// machine's default for a program without the note.
uint16_t MemoryEndForHeap(std::span<const uint8_t> image, size_t heap_bytes);

// The bytes of a .COM file, at most ComRunner::kImageLimit of them.
struct Image {
  bool ok = false;
  std::vector<uint8_t> bytes;
  std::string error;  // why it cannot be run, as sim::AppendFile says
};
Image ReadImage(const std::string& path);

}  // namespace emu
