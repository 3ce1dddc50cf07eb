// The runner of a build without the CPU emulator (QA_EMULATOR=OFF): every
// DOS executable is refused with the reason, before anything runs.
#include "emu/com_runner.h"
#include "emu/stretch_watch.h"

namespace emu {

class ComRunner::VectorProxy {};

// Never made here: a runner is refused before it would start one.
StretchWatch::~StretchWatch() = default;
void ComRunner::CpuCloser::operator()(uc_struct* /*uc*/) const {}

ComRunner::ComRunner(pc::machine::Machine& machine, std::span<const uint8_t>,
                     const CpuLimits& limits)
    : machine_(machine), limits_(limits) {
  throw ProgramFault(
      "this build runs no DOS executables: it was configured without the CPU emulator "
      "(QA_EMULATOR, Debian's libunicorn-dev)");
}

ComRunner::~ComRunner() = default;

void ComRunner::Run() {}

}  // namespace emu
