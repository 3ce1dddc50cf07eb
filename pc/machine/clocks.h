// The two clocks a machine can run on.
#pragma once

#include <cstdint>
#include <memory>

#include "pc/machine/devices.h"

namespace pc::machine {

// Virtual time: delays and idle polls advance it at once; nothing sleeps.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(Calendar start) : start_(start) {}
  uint64_t NowUs() override { return now_us_; }
  void Sleep(uint64_t us) override { now_us_ += us; }
  void Idle(uint64_t us) override { now_us_ += us; }
  Calendar StartCalendar() override { return start_; }

 private:
  Calendar start_;
  uint64_t now_us_ = 0;
};

// Real time: the host's monotonic clock and calendar; delays sleep.
//
// A delay ends on its schedule, not when the host happens to wake: the
// clock keeps a time of its own that a delay advances by exactly its length,
// and sleeps until the host's time has caught up. Times read soon after a
// delay are the scheduled ones, so a 60 ms tone lasts 60 ms even when the
// host oversleeps a little; once the host runs further ahead than kSlackUs,
// the clock joins it again.
class RealClock final : public Clock {
 public:
  // The host's time as the clock reads it; the steady clock unless a test
  // gives its own.
  class Host {
   public:
    virtual ~Host() = default;
    virtual uint64_t NowUs() = 0;
    virtual void SleepUs(uint64_t us) = 0;
  };

  RealClock();
  explicit RealClock(Host& host);
  uint64_t NowUs() override;
  void Sleep(uint64_t us) override;
  void Idle(uint64_t us) override;
  Calendar StartCalendar() override { return start_; }

  static constexpr uint64_t kSlackUs = 20'000;

 private:
  std::unique_ptr<Host> own_host_;  // the steady clock, when no host was given
  Host* host_;
  Calendar start_;
  uint64_t now_us_ = 0;
};

}  // namespace pc::machine
