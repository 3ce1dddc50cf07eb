#include "pc/machine/clocks.h"

#include <gtest/gtest.h>

namespace pc::machine {
namespace {

TEST(RealClock, DelaysKeepTheirScheduleWhateverTheHostOversleeps) {
  RealClock clock;
  const uint64_t start = clock.NowUs();
  // The delays of a tune: each ends exactly its length after the one before.
  for (uint64_t ms : {60, 20, 30, 20, 10}) clock.Sleep(ms * 1000);
  EXPECT_EQ(clock.NowUs() - start, 140'000u);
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
