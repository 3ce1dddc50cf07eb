#include "pc/machine/clocks.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace pc::machine {

RealClock::RealClock() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  start_ = Calendar{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
}

uint64_t RealClock::HostUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint64_t RealClock::NowUs() {
  const uint64_t host = HostUs();
  if (host > now_us_ + kSlackUs || now_us_ == 0) now_us_ = host;
  return now_us_;
}

void RealClock::Sleep(uint64_t us) {
  const uint64_t until = NowUs() + us;
  const uint64_t host = HostUs();
  if (until > host) std::this_thread::sleep_for(std::chrono::microseconds(until - host));
  now_us_ = until;
}

void RealClock::Idle(uint64_t us) {
  Sleep(us);
}

}  // namespace pc::machine
