#include "term/terminal_clock.h"

namespace term {

TerminalClock::TerminalClock(TtyLine& line, TermInput& input)
    : input_(input), host_(line), real_(host_) {}

void TerminalClock::Idle(uint64_t /*us*/) {
  // A poll that found nothing: nothing the program can see changes before a
  // key arrives or the tick count moves on.
  input_.Idle(kTickUs);
}

}  // namespace term
