/*
 * Runs the real-time clock on the host's steady clock, with its own time that Sleep advances by
 * schedule. The calendar is read once, at construction.
 */
#include "pc/machine/clocks.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace pc::machine {
namespace {

class SteadyHost final : public RealClock::Host {
 public:
  uint64_t NowUs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  void SleepUs(uint64_t us) override { std::this_thread::sleep_for(std::chrono::microseconds(us)); }
};

Clock::Calendar LocalCalendar() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Clock::Calendar{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace

// `host_` points into `own_host_`, so that member must stay declared first.
RealClock::RealClock()
    : own_host_(std::make_unique<SteadyHost>()), host_(own_host_.get()), start_(LocalCalendar()) {}

RealClock::RealClock(Host& host) : host_(&host), start_(LocalCalendar()) {}

uint64_t RealClock::NowUs() {
  const uint64_t host = host_->NowUs();
  // Zero means not started. From 1,000,000 a host time of 1,015,000 is ignored; 1,025,000 is
  // adopted.
  if (host > now_us_ + kSlackUs || now_us_ == 0) now_us_ = host;
  return now_us_;
}

void RealClock::Sleep(uint64_t us) {
  const uint64_t until = NowUs() + us;
  // A late wake shortens the next delay: scheduled 1,060,000, host 1,063,000, another 60,000
  // sleeps only 57,000.
  const uint64_t host = host_->NowUs();
  if (until > host) host_->SleepUs(until - host);
  now_us_ = until;
}

void RealClock::Idle(uint64_t us) {
  Sleep(us);
}

}  // namespace pc::machine
