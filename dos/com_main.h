// The program's side of the start-up code: a bus, a run time on the heap the
// start-up code found, and the program.
#pragma once

#include <cstddef>

#include "runtime/run_time.h"

namespace dos {

using ProgramMain = void (*)(runtime::RunTime&);

// Runs `program` on the real PC; a program that returns ends with code 0.
[[noreturn]] void RunCom(ProgramMain program, std::byte* heap_begin, std::byte* heap_end);

}  // namespace dos
