// The runner of a build without the CPU emulator (QA_EMULATOR=OFF): every
// DOS executable is refused with the reason, before anything runs.
#include "emu/com_runner.h"

namespace emu {

class ComRunner::VectorProxy {};

ComRunner::ComRunner(pc::machine::Machine& machine, std::span<const uint8_t>) : machine_(machine) {
  throw ProgramFault(
      "this build runs no DOS executables: it was configured without the CPU emulator "
      "(QA_EMULATOR, Debian's libunicorn-dev)");
}

ComRunner::~ComRunner() = default;

void ComRunner::Run() {}

}  // namespace emu
