// The runner of a build without the CPU emulator (QA_EMULATOR=OFF): every
// DOS executable is refused with the reason, before anything runs.
#include "emu/com_runner.h"
#include "emu/stretch_watch.h"

namespace emu {

class ComRunner::VectorProxy {};

// Never made here: a runner is refused before it would start one.
StretchWatch::~StretchWatch() = default;

ComRunner::ComRunner(pc::machine::Machine& machine, std::span<const uint8_t>,
                     uint64_t max_stretch_us)
    : machine_(machine), max_stretch_us_(max_stretch_us) {
  throw ProgramFault(
      "this build runs no DOS executables: it was configured without the CPU emulator "
      "(QA_EMULATOR, Debian's libunicorn-dev)");
}

ComRunner::~ComRunner() = default;

void ComRunner::Run() {}

}  // namespace emu
