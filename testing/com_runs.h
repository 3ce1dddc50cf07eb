// Runs of one DOS executable over scenarios that differ only in their heap
// size. DOS hands out whole paragraphs, so sizes within one paragraph give
// the program the same machine and the same run: it runs once for them all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emu/com_scenario.h"
#include "sim/scenario.h"
#include "testing/dump_if_failed.h"
#include "testing/same_outcome.h"

namespace testlib {

class ComRuns {
 public:
  explicit ComRuns(const char* executable)
      : path_(DosPath(executable)), image_(emu::ReadImage(path_)) {}

  bool found() const { return image_.ok; }
  const std::string& path() const { return path_; }

  const sim::Outcome& Run(const sim::Scenario& s) {
    const uint16_t memory = emu::MemoryEndForHeap(image_.bytes, s.heap_bytes);
    if (!last_ || memory != memory_) last_ = emu::RunComScenario(image_.bytes, s);
    memory_ = memory;
    NoteLastScreen(last_->screen);
    return *last_;
  }

 private:
  std::string path_;
  emu::Image image_;
  uint16_t memory_ = 0;
  std::optional<sim::Outcome> last_;
};

}  // namespace testlib
