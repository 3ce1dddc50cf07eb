// How a run of a program stops. The machine throws these through the program
// (which holds no resources the throw could leak) back to Machine::Run.
#pragma once

#include <cstdint>

namespace pc::machine {

struct ProgramExit {
  uint8_t exit_code = 0;
};
struct InputExhausted {};
struct TimeLimitReached {};

}  // namespace pc::machine
