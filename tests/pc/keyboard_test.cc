/*
 * Drives the emulated BIOS keyboard, break and timer services from scripted keystrokes and checks
 * registers, BIOS data and elapsed virtual time. Boot loads a script, after which a test either
 * makes single interrupts with Call or lets Run execute a program until it exits, runs out of keys
 * or passes its time bound. Settings in config_ are made before Boot.
 */
#include <functional>

#include "machine_fixture.h"
#include "pc/bios.h"
#include "pc/bios_data_area.h"

namespace pc::machine {
namespace {

// Service 01h reports a waiting key with the zero flag clear and leaves it in the buffer, so
// asking twice gives the same word; service 00h removes it.
TEST_F(MachineTest, KeyTestLeavesTheKeyAndReadTakesIt) {
  Boot("a{F5}");
  Regs r = Call(0x16, 0x0100);
  EXPECT_FALSE(r.zero());
  EXPECT_EQ(r.ax, 0x1E61);
  r = Call(0x16, 0x0100);
  EXPECT_EQ(r.ax, 0x1E61);
  EXPECT_EQ(Call(0x16, 0x0000).ax, 0x1E61);
  EXPECT_EQ(Call(0x16, 0x0000).ax, 0x3F00);  // F5: no character, its scan code
}

TEST_F(MachineTest, TheRunEndsWaitingWhenTheKeysRunOut) {
  Boot("x");
  uint16_t got = 0;
  const RunResult result = machine_->Run([&](Bus& bus) {
    got = static_cast<uint16_t>(bios::ReadKey(bus).ch);
    bios::ReadKey(bus);  // nothing more will come
  });
  EXPECT_EQ(got, 'x');
  EXPECT_EQ(result.end, RunEnd::kWaiting);
}

TEST_F(MachineTest, APollingProgramAlsoEndsWaiting) {
  Boot("");
  const RunResult result = machine_->Run([](Bus& bus) {
    // The loop has no exit of its own: with an empty script the machine itself must stop the run.
    while (!bios::KeyWaiting(bus)) {
    }
  });
  EXPECT_EQ(result.end, RunEnd::kWaiting);
}

TEST_F(MachineTest, AWaitHoldsTheNextKeyBackInVirtualTime) {
  Boot("{Wait:250}q");
  uint64_t polls = 0;
  machine_->Run([&](Bus& bus) {
    while (!bios::KeyWaiting(bus)) ++polls;
    bios::ReadKey(bus);
    bus.Exit(0);
  });
  // Each empty poll lets a millisecond pass.
  EXPECT_EQ(polls, 250u);
  EXPECT_EQ(machine_->ElapsedUs(), 250'000u);
}

// No polling is involved, so the clock must jump straight to the moment the key is due.
TEST_F(MachineTest, ABlockingReadSkipsAheadToTheKey) {
  Boot("{Wait:1500}q");
  machine_->Run([](Bus& bus) {
    bios::ReadKey(bus);
    bus.Exit(3);
  });
  EXPECT_EQ(machine_->ElapsedUs(), 1'500'000u);
}

TEST_F(MachineTest, LockKeysFlipTheFlagByteAndInsertIsStillAKey) {
  // Num Lock starts on, so the script turns it off while Caps Lock goes on. The first word read is
  // already Insert's, as the lock keys store none.
  config_.keyboard_flags = bda::kNumLockActive;
  Boot("{CapsLock}{NumLock}{Ins}");
  EXPECT_EQ(Call(0x16, 0x0000).ax, 0x5200);
  const uint8_t flags = machine_->ReadByte(bda::At(bda::kKeyboardFlags));
  EXPECT_EQ(flags, bda::kCapsLockActive | bda::kInsertActive);
  EXPECT_EQ(Call(0x16, 0x0200).al(), flags);
}

struct BreakCounter final : InterruptHandler {
  int calls = 0;
  void OnInterrupt(Regs&) override { ++calls; }
};

TEST_F(MachineTest, CtrlBreakEmptiesTheBufferAndCallsTheBreakHandler) {
  Boot();
  BreakCounter handler;
  machine_->HookVector(0x1B, &handler);
  machine_->Deliver(InputEvent{InputKind::kKey, 0x1E61});
  machine_->Deliver(InputEvent{InputKind::kCtrlBreak});
  // The key typed ahead is gone; a zero word stands in its place.
  EXPECT_EQ(Call(0x16, 0x0100).ax, 0x0000);
  // The clear zero flag tells the stored zero word from an empty buffer.
  EXPECT_FALSE(Call(0x16, 0x0100).zero());
  EXPECT_EQ(Call(0x16, 0x0000).ax, 0x0000);
  EXPECT_EQ(handler.calls, 1);
  EXPECT_EQ(machine_->ReadByte(bda::At(bda::kBreakFlag)) & 0x80, 0x80);
}

TEST_F(MachineTest, TheTickCountFollowsVirtualTime) {
  // Leaves ample room for the one-second wait below.
  config_.max_us = 10'000'000;
  Boot();
  // The count is 32 bits wide, with its low word stored first.
  const uint32_t before = machine_->ReadWord(bda::At(bda::kTickCount)) |
                          (machine_->ReadWord(bda::At(bda::kTickCount + 2)) << 16);
  // CX:DX holds the wait in microseconds: 000F4240h is 1,000,000.
  Call(0x15, 0x8600, 0, 0x000F, 0x4240);  // one second
  const uint32_t after = machine_->ReadWord(bda::At(bda::kTickCount)) |
                         (machine_->ReadWord(bda::At(bda::kTickCount + 2)) << 16);
  EXPECT_EQ(after - before, 18u);  // 18.2 ticks a second
  const Regs r = Call(0x1A, 0x0000);
  EXPECT_EQ(static_cast<uint32_t>(r.cx << 16 | r.dx), after);
}

// The bound is on the program's own time: a pause of the script, however
// long, is time spent waiting for a key, and never ends the run.
TEST_F(MachineTest, TheTimeBoundCountsTheProgramsOwnTimeOnly) {
  // Splits the microseconds over CX and DX; 30 ms is 30,000, or 7530h, which fits in DX and leaves
  // CX zero.
  const auto delay_ms = [](Bus& bus, uint32_t ms) {
    Regs r;
    r.ax = 0x8600;
    r.cx = static_cast<uint16_t>(ms * 1000 >> 16);
    r.dx = static_cast<uint16_t>(ms * 1000);
    bus.Int(0x15, r);
  };
  const struct {
    const char* what;
    const char* keys;
    std::function<void(Bus&)> program;
    RunEnd end;
  } cases[] = {
      {"polling through a 100 s pause", "{Wait:100000}x",
       [](Bus& bus) {
         while (!bios::KeyWaiting(bus)) {
         }
         bus.Exit(0);
       },
       RunEnd::kExited},
      {"reading through a 24 h pause", "{Wait:86400000}x",
       [](Bus& bus) {
         bios::ReadKey(bus);
         bus.Exit(0);
       },
       RunEnd::kExited},
      {"delays past the bound", "",
       [&](Bus& bus) {
         for (;;) delay_ms(bus, 10);
       },
       RunEnd::kTimeLimit},
      // 30 ms of its own before the pause and 30 ms after: past the 50.
      {"delays on both sides of a pause", "{Wait:100000}x",
       [&](Bus& bus) {
         delay_ms(bus, 30);
         while (!bios::KeyWaiting(bus)) {
         }
         delay_ms(bus, 30);
         bus.Exit(0);
       },
       RunEnd::kTimeLimit},
  };
  for (const auto& c : cases) {
    // With a bound of 50 ms, a 100 s pause would end the run at once if it were counted.
    config_.max_us = 50'000;
    Boot(c.keys);
    EXPECT_EQ(machine_->Run(c.program).end, c.end) << c.what;
  }
}

}  // namespace
}  // namespace pc::machine
