/*
 * Builds the bus first, since the run time works through it until Halt ends the program.
 */
#include "dos/com_main.h"

#include <span>

#include "dos/real_mode_bus.h"

namespace dos {

void RunCom(ProgramMain program, std::byte* heap_begin, std::byte* heap_end) {
  RealModeBus bus;
  runtime::RunTime run_time(bus, std::span<std::byte>(heap_begin, heap_end));
  program(run_time);
  run_time.Halt(0);
}

}  // namespace dos
