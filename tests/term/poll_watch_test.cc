/*
 * Checks which calls on the bus a PollWatch counts as merely looking for input, so that a program
 * doing nothing else can sleep until some arrives. A WatchingBus stands between each call and a
 * machine that does nothing, and tells the watch what passed. TakeOnlyPolled gives the verdict on
 * the time since it was last asked and starts the next period, so each case asks once before its
 * call and once after.
 */
#include "term/input/poll_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace term {
namespace {

// A bus that does nothing: only what the watch makes of the calls matters.
class NullBus final : public pc::Bus {
 public:
  void Int(uint8_t /*vector*/, pc::Regs& /*regs*/) override {}
  uint8_t ReadByte(pc::FarAddr /*at*/) override { return 0; }
  void WriteByte(pc::FarAddr /*at*/, uint8_t /*value*/) override {}
  uint16_t ReadWord(pc::FarAddr /*at*/) override { return 0; }
  void WriteWord(pc::FarAddr /*at*/, uint16_t /*value*/) override {}
  uint8_t In(uint16_t /*port*/) override { return 0; }
  void Out(uint16_t /*port*/, uint8_t /*value*/) override {}
  pc::InterruptHandler* HookVector(uint8_t /*vector*/, pc::InterruptHandler* /*h*/) override {
    return nullptr;
  }
  // A function marked noreturn must not come back, so it throws.
  [[noreturn]] void Exit(uint8_t /*exit_code*/) override { throw 0; }
};

// The high byte of AX is AH, which picks the BIOS or DOS function: 0x0100 with interrupt 16h asks
// whether a key is waiting, 0x0000 waits for one.
pc::Regs WithAx(uint16_t ax) {
  pc::Regs r;
  r.ax = ax;
  return r;
}

TEST(PollWatchTest, OnlyLookingForInputLetsAPollSleepUntilInput) {
  struct Case {
    const char* what;
    std::function<void(pc::Bus&)> call;
    bool only_polled;
  };
  // The tick count is the four bytes from 40:6C to 40:6F, with the midnight flag at 40:70. A
  // program that reads them is waiting for time to pass, so it must not sleep until a key. What
  // counts is the address reached: 0:46F is 40:6F, and a word at 40:6B takes in the byte at 6C.
  const Case kCases[] = {
      {"is a key waiting",
       [](pc::Bus& b) {
         auto r = WithAx(0x0100);
         b.Int(0x16, r);
       },
       true},
      {"the shift flags",
       [](pc::Bus& b) {
         auto r = WithAx(0x1200);
         b.Int(0x16, r);
       },
       true},
      {"the mouse's state",
       [](pc::Bus& b) {
         auto r = WithAx(0x0003);
         b.Int(0x33, r);
       },
       true},
      {"video memory read",
       [](pc::Bus& b) {
         b.ReadWord(pc::FarAddr{0xB800, 0});
       },
       true},
      {"the byte before the ticks",
       [](pc::Bus& b) {
         b.ReadByte(pc::FarAddr{0x40, 0x6B});
       },
       true},
      {"the tick count",
       [](pc::Bus& b) {
         b.ReadWord(pc::FarAddr{0x40, 0x6C});
       },
       false},
      {"its high word, far",
       [](pc::Bus& b) {
         b.ReadByte(pc::FarAddr{0, 0x46F});
       },
       false},
      {"the midnight flag",
       [](pc::Bus& b) {
         b.ReadByte(pc::FarAddr{0x40, 0x70});
       },
       false},
      {"a word ending on it",
       [](pc::Bus& b) {
         b.ReadWord(pc::FarAddr{0x40, 0x6B});
       },
       false},
      {"time of day",
       [](pc::Bus& b) {
         auto r = WithAx(0x0000);
         b.Int(0x1A, r);
       },
       false},
      {"DOS's time",
       [](pc::Bus& b) {
         auto r = WithAx(0x2C00);
         b.Int(0x21, r);
       },
       false},
      {"reading a key",
       [](pc::Bus& b) {
         auto r = WithAx(0x0000);
         b.Int(0x16, r);
       },
       false},
      {"the timer's counter", [](pc::Bus& b) { b.In(0x40); }, false},
      {"drawing",
       [](pc::Bus& b) {
         b.WriteByte(pc::FarAddr{0xB800, 0}, 'x');
       },
       false},
      {"a tone", [](pc::Bus& b) { b.Out(0x61, 3); }, false},
  };
  for (const Case& c : kCases) {
    // A new watch for each case keeps one call's effect out of the next verdict.
    NullBus machine;
    PollWatch watch;
    WatchingBus bus(machine, watch);
    watch.TakeOnlyPolled();  // a poll found nothing: the period starts
    c.call(bus);
    EXPECT_EQ(watch.TakeOnlyPolled(), c.only_polled) << c.what;
  }
  // Before the program has polled at all, a poll is the first of its kind.
  PollWatch fresh;
  // The first answer is false although nothing was called, as no period had begun. It begins one,
  // and with no call in between the second answer is true.
  EXPECT_FALSE(fresh.TakeOnlyPolled());
  EXPECT_TRUE(fresh.TakeOnlyPolled());
}

}  // namespace
}  // namespace term
