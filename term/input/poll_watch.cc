#include "term/input/poll_watch.h"

#include <cstdlib>

#include "pc/bios_data_area.h"

namespace term {
namespace {

// The data area's tick count (a dword) and the midnight flag after it.
constexpr uint32_t kTimeFirst = 0x400 + pc::bda::kTickCount;
constexpr uint32_t kTimeEnd = 0x400 + pc::bda::kMidnight + 1;

// Looking for input: the keyboard's "is a key waiting" and shift flags, the
// mouse's state.
bool IsPoll(uint8_t vector, const pc::Regs& regs) {
  if (vector == 0x16) {
    const uint8_t function = regs.ah();
    return function == 0x01 || function == 0x11 || function == 0x02 || function == 0x12;
  }
  return vector == 0x33 && regs.ax == 0x0003;
}

}  // namespace

void WatchingBus::Read(pc::FarAddr at, uint32_t bytes) {
  const uint32_t linear = ((static_cast<uint32_t>(at.segment) << 4) + at.offset) & 0xFFFFF;
  if (linear < kTimeEnd && linear + bytes > kTimeFirst) watch_.Other();
}

void WatchingBus::Int(uint8_t vector, pc::Regs& regs) {
  if (!IsPoll(vector, regs)) watch_.Other();
  machine_.Int(vector, regs);
}

uint8_t WatchingBus::ReadByte(pc::FarAddr at) {
  Read(at, 1);
  return machine_.ReadByte(at);
}

uint16_t WatchingBus::ReadWord(pc::FarAddr at) {
  Read(at, 2);
  return machine_.ReadWord(at);
}

void WatchingBus::WriteByte(pc::FarAddr at, uint8_t value) {
  watch_.Other();
  machine_.WriteByte(at, value);
}

void WatchingBus::WriteWord(pc::FarAddr at, uint16_t value) {
  watch_.Other();
  machine_.WriteWord(at, value);
}

uint8_t WatchingBus::In(uint16_t port) {
  watch_.Other();  // the timer's counter, or a status that changes as it is read
  return machine_.In(port);
}

void WatchingBus::Out(uint16_t port, uint8_t value) {
  watch_.Other();
  machine_.Out(port, value);
}

pc::InterruptHandler* WatchingBus::HookVector(uint8_t vector, pc::InterruptHandler* handler) {
  watch_.Other();
  return machine_.HookVector(vector, handler);
}

void WatchingBus::Exit(uint8_t exit_code) {
  if (on_exit_) on_exit_();
  machine_.Exit(exit_code);
  std::abort();  // the machine's Exit never returns
}

}  // namespace term
