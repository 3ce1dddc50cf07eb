#include "term/input/terminal_clock.h"

namespace term {

TerminalClock::TerminalClock(TtyLine& line, TermInput& input, PollWatch& watch, bool instant_delays)
    : input_(input), watch_(watch), host_(line, instant_delays), real_(host_) {}

void TerminalClock::Sleep(uint64_t us) {
  if (us > kFrameUs) input_.ShowHeldFrame();
  real_.Sleep(us);
}

void TerminalClock::Idle(uint64_t /*us*/) {
  // A poll that found nothing. A program that since its last one only looked
  // for input again sees nothing change until input arrives; any other can
  // see the tick count move on.
  if (watch_.TakeOnlyPolled()) {
    input_.Idle(std::nullopt);
  } else {
    input_.Idle(kTickUs);
  }
}

}  // namespace term
