// The machine's clock on a real terminal: the host's real time, whose every
// wait is a wait on the terminal. A delay sleeps in poll() and still reads
// what is typed meanwhile (so the quit key acts at once, even in a long
// beep); a program that polls for a key and finds none sleeps until a key
// arrives, or at most until the next timer tick when it does more than wait
// for input (term/poll_watch.h), instead of spinning.
#pragma once

#include <cstdint>

#include "pc/machine/clocks.h"
#include "pc/machine/devices.h"
#include "term/poll_watch.h"
#include "term/term_input.h"
#include "term/tty_line.h"

namespace term {

class TerminalClock final : public pc::machine::Clock {
 public:
  // One tick of the PC's timer (65536 / 1193180 s), the coarsest time a
  // program on the PC can tell.
  static constexpr uint64_t kTickUs = 54'925;

  // `watch` tells whether the program only waited for input (WatchingBus).
  TerminalClock(TtyLine& line, TermInput& input, PollWatch& watch);

  uint64_t NowUs() override { return real_.NowUs(); }
  void Sleep(uint64_t us) override { real_.Sleep(us); }
  void Idle(uint64_t us) override;
  Calendar StartCalendar() override { return real_.StartCalendar(); }

 private:
  class LineHost final : public pc::machine::RealClock::Host {
   public:
    explicit LineHost(TtyLine& line) : line_(line) {}
    uint64_t NowUs() override { return TtyLine::NowUs(); }
    void SleepUs(uint64_t us) override { line_.SleepUntil(TtyLine::NowUs() + us); }

   private:
    TtyLine& line_;
  };

  TermInput& input_;
  PollWatch& watch_;
  LineHost host_;
  pc::machine::RealClock real_;
};

}  // namespace term
