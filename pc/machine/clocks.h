// The two clocks a machine can run on.
#pragma once

#include <cstdint>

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
class RealClock final : public Clock {
 public:
  RealClock();
  uint64_t NowUs() override;
  void Sleep(uint64_t us) override;
  void Idle(uint64_t us) override;
  Calendar StartCalendar() override { return start_; }

 private:
  Calendar start_;
};

}  // namespace pc::machine
