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
#include "term/input/poll_watch.h"
#include "term/input/term_input.h"
#include "term/input/tty_line.h"

namespace term {

class TerminalClock final : public pc::machine::Clock {
 public:
  // One tick of the PC's timer (65536 / 1193180 s), the coarsest time a
  // program on the PC can tell.
  static constexpr uint64_t kTickUs = 54'925;
  // A frame of a display refreshed 60 times a second: a delay longer than
  // this shows the screen first, even while pasted keys wait.
  static constexpr uint64_t kFrameUs = 16'667;

  // `watch` tells whether the program only waited for input (WatchingBus).
  // With `instant_delays` (tests), a delay takes no real time: the clock
  // jumps ahead by its length, and what was typed is read as in a delay.
  TerminalClock(TtyLine& line, TermInput& input, PollWatch& watch, bool instant_delays = false);

  uint64_t NowUs() override { return real_.NowUs(); }
  void Sleep(uint64_t us) override;
  void Idle(uint64_t us) override;
  Calendar StartCalendar() override { return real_.StartCalendar(); }

 private:
  class LineHost final : public pc::machine::RealClock::Host {
   public:
    LineHost(TtyLine& line, bool instant) : line_(line), instant_(instant) {}
    uint64_t NowUs() override { return TtyLine::NowUs() + skipped_us_; }
    void SleepUs(uint64_t us) override {
      if (!instant_) {
        line_.SleepUntil(TtyLine::NowUs() + us);
        return;
      }
      line_.ReadNow();
      skipped_us_ += us;
    }

   private:
    TtyLine& line_;
    bool instant_;
    uint64_t skipped_us_ = 0;
  };

  TermInput& input_;
  PollWatch& watch_;
  LineHost host_;
  pc::machine::RealClock real_;
};

}  // namespace term
