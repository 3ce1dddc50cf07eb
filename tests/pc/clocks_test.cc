#include "pc/machine/clocks.h"

#include <gtest/gtest.h>

namespace pc::machine {
namespace {

// A host that oversleeps every sleep by a set amount.
class OversleepingHost final : public RealClock::Host {
 public:
  explicit OversleepingHost(uint64_t oversleep_us) : oversleep_us_(oversleep_us) {}
  uint64_t NowUs() override { return now_us_; }
  void SleepUs(uint64_t us) override { now_us_ += us + oversleep_us_; }
  void Pass(uint64_t us) { now_us_ += us; }

 private:
  uint64_t now_us_ = 1'000'000;
  uint64_t oversleep_us_;
};

TEST(RealClock, DelaysKeepTheirScheduleWhenTheHostOversleepsALittle) {
  OversleepingHost host(3'000);
  RealClock clock(host);
  const uint64_t start = clock.NowUs();
  // The delays of a tune: each ends exactly its length after the one before,
  // and the host's lateness does not add up.
  uint64_t ends = start;
  for (uint64_t ms : {60, 20, 30, 20, 10}) {
    clock.Sleep(ms * 1000);
    ends += ms * 1000;
    EXPECT_EQ(clock.NowUs(), ends);
  }
  EXPECT_LE(host.NowUs() - start, 140'000u + 3'000u);
}

TEST(RealClock, JoinsTheHostWhenItFallsFarBehind) {
  OversleepingHost host(0);
  RealClock clock(host);
  const uint64_t start = clock.NowUs();
  host.Pass(RealClock::kSlackUs);  // within the slack: the clock's own time
  EXPECT_EQ(clock.NowUs(), start);
  host.Pass(1);
  EXPECT_EQ(clock.NowUs(), start + RealClock::kSlackUs + 1);
  OversleepingHost late(50'000);
  RealClock behind(late);
  const uint64_t t0 = behind.NowUs();
  behind.Sleep(10'000);
  EXPECT_EQ(behind.NowUs(), t0 + 60'000);  // 50 ms late is past the slack
}

TEST(VirtualClock, AdvancesOnlyWhenTimeIsLetPass) {
  VirtualClock clock({2026, 12, 20, 9, 30, 0});
  EXPECT_EQ(clock.NowUs(), 0u);
  clock.Sleep(150'000);
  clock.Idle(1'000);
  EXPECT_EQ(clock.NowUs(), 151'000u);
  EXPECT_EQ(clock.StartCalendar().minute, 30);
}

}  // namespace
}  // namespace pc::machine
