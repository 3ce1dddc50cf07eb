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

uint64_t RealClock::NowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void RealClock::Sleep(uint64_t us) {
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void RealClock::Idle(uint64_t us) {
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

}  // namespace pc::machine
