/*
 * Tests the speaker through its ports and the mouse through Int 33h. The speaker's port writes are
 * collected as tones in virtual time, which Finish hands over after the last wait.
 */
#include "machine_fixture.h"
#include "pc/bios.h"
#include "pc/ports.h"

namespace pc::machine {
namespace {

void Tone(Bus& bus, uint16_t divisor) {
  bus.Out(ports::kTimerControl, ports::kChannel2SquareWave);
  // Both halves of the divisor go through the same port, low byte first, after the control byte
  // has set the channel up.
  bus.Out(ports::kTimerChannel2, static_cast<uint8_t>(divisor));
  bus.Out(ports::kTimerChannel2, static_cast<uint8_t>(divisor >> 8));
  bus.Out(ports::kSpeakerGate, bus.In(ports::kSpeakerGate) | 0x03);
}

TEST_F(MachineTest, TheSpeakerSoundsTheTimerFrequencyWhileItsGateIsOpen) {
  Boot();
  bios::Wait(*machine_, 5000);
  Tone(*machine_, static_cast<uint16_t>(ports::kTimerHz / 800));
  bios::Wait(*machine_, 150'000);
  // A new divisor ends the first tone and starts the second while the gate stays open.
  Tone(*machine_, static_cast<uint16_t>(ports::kTimerHz / 600));
  bios::Wait(*machine_, 100'000);
  machine_->Out(ports::kSpeakerGate, machine_->In(ports::kSpeakerGate) & 0xFC);
  bios::Wait(*machine_, 1000);
  const std::vector<sim::Tone> tones = Finish().tones;
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].start_us, 5000u);
  EXPECT_EQ(tones[0].freq_hz, 800u);
  EXPECT_EQ(tones[0].duration_us, 150'000u);
  EXPECT_EQ(tones[1].freq_hz, 600u);
  EXPECT_EQ(tones[1].duration_us, 100'000u);
}

TEST_F(MachineTest, WithoutAMouseDriverTheCallsReturnUnchanged) {
  Boot();
  const Regs r = Call(0x33, 0x0000, 0x1234);
  EXPECT_EQ(r.ax, 0x0000);
  EXPECT_EQ(r.bx, 0x1234);
  EXPECT_FALSE(bios::MouseReset(*machine_));
}

TEST_F(MachineTest, TheMouseMovesByCellsAndAClickIsSeenOnce) {
  config_.mouse_installed = true;
  Boot("{Mouse:Up}{Mouse:RightButton}");
  ASSERT_TRUE(bios::MouseReset(*machine_));
  bios::MouseSetPosition(*machine_, 312, 96);  // column 40, row 13
  bios::MouseState s = bios::MouseGetState(*machine_);
  // Each poll plays one scripted event. The first is the move up by one cell of 8 units, 96 - 8 =
  // 88; the second is the click.
  EXPECT_EQ(s.y, 88);
  EXPECT_EQ(s.x, 312);
  EXPECT_EQ(s.buttons, 0);
  s = bios::MouseGetState(*machine_);
  EXPECT_EQ(s.buttons, 2);
  machine_->Deliver(InputEvent{InputKind::kKey, 0x1E61});  // keeps the next poll from waiting
  s = bios::MouseGetState(*machine_);
  EXPECT_EQ(s.buttons, 0);
}

}  // namespace
}  // namespace pc::machine
