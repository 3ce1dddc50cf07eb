/*
 * Types the scenario's keys through the interrupt 16h handler below the hook. Looks and reads call
 * Feed first, which adds a key only to an empty buffer, while Fill loads several ahead. Both
 * advance next_, which never goes back. PassOn needs the previous vector, so the hook goes in
 * before Fill.
 */
#include "testing/key_feeder.h"

#include "pc/bios_data_area.h"

namespace testing_dos {
namespace {

constexpr uint8_t kKeyboardVector = 0x16;
constexpr uint8_t kBreakVector = 0x1B;
constexpr uint8_t kBreakBit = 0x80;

}  // namespace

uint16_t KeyFeeder::Key(uint16_t i) const {
  return static_cast<uint16_t>(keys_[2 * i] | (keys_[2 * i + 1] << 8));
}

void KeyFeeder::PassOn(pc::Regs& regs) {
  // Calling interrupt 16h itself would enter OnInterrupt again.
  bus_.CallHandler(bus_.PreviousVector(kKeyboardVector), regs);
}

void KeyFeeder::Fill() {
  while (next_ < count_ && Key(next_) != kCtrlBreakKey && Push(Key(next_))) ++next_;
}

void KeyFeeder::OnInterrupt(pc::Regs& regs) {
  const uint8_t function = regs.ah();
  if (function == 0x01 || function == 0x11) {
    Feed();
  } else if (function == 0x00 || function == 0x10) {
    // Look (function 01h or 11h) until a key stays in the buffer.
    for (;;) {
      Feed();
      // The look changes a copy, so the caller's read is passed on intact. Zero set means no key:
      // the loop feeds another until the script runs out.
      pc::Regs look = regs;
      look.set_ah(static_cast<uint8_t>(function + 1));
      PassOn(look);
      if (!look.zero() || next_ >= count_) break;
    }
  }
  PassOn(regs);
}

bool KeyFeeder::BufferEmpty() {
  return bus_.ReadWord(pc::bda::At(pc::bda::kBufferHead)) ==
         bus_.ReadWord(pc::bda::At(pc::bda::kBufferTail));
}

bool KeyFeeder::Push(uint16_t key) {
  pc::Regs r;
  r.set_ah(0x05);
  r.cx = key;
  PassOn(r);
  return r.al() == 0;
}

void KeyFeeder::Feed() {
  if (next_ >= count_ || !BufferEmpty()) return;
  // next_ moves on before the watcher runs, so a key request made from there cannot get this key
  // twice.
  const uint16_t key = Key(next_++);
  if (watcher_ != nullptr) watcher_->BeforeKey(key);
  if (key != kCtrlBreakKey) {
    Push(key);
    return;
  }
  const uint16_t start = bus_.ReadWord(pc::bda::At(pc::bda::kBufferStartPointer));
  bus_.WriteWord(pc::bda::At(pc::bda::kBufferHead), start);
  bus_.WriteWord(pc::bda::At(pc::bda::kBufferTail), start);
  Push(0x0000);
  const pc::FarAddr flag = pc::bda::At(pc::bda::kBreakFlag);
  bus_.WriteByte(flag, static_cast<uint8_t>(bus_.ReadByte(flag) | kBreakBit));
  pc::Regs r;
  bus_.Int(kBreakVector, r);
}

}  // namespace testing_dos
