// The PC as the program on a terminal sees it: every call goes straight on
// to the machine, and on the way the front end notes what the program did
// between two polls for input that found none. A program that, since its
// last such poll, only looked for input again (the keyboard, the mouse) and
// read memory, but not the time, is waiting for input and nothing else: it
// cannot tell how long it waited, so its poll may sleep until a key comes.
// Anything else (drawing, the time: the BIOS tick count and its midnight
// flag, the time-of-day interrupt, DOS's date and time, the timer's counter)
// and the poll sleeps at most until the next timer tick, so that the program
// sees its clock move and its work go on.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/bus.h"

namespace term {

// What the program did since its last poll that found no input.
class PollWatch {
 public:
  void Other() { only_polled_ = false; }
  // True when the program only looked for input since the last call: its
  // poll may sleep until input arrives. Starts the next period.
  bool TakeOnlyPolled() {
    const bool only = only_polled_;
    only_polled_ = true;
    return only;
  }

 private:
  bool only_polled_ = false;
};

class WatchingBus final : public pc::Bus {
 public:
  WatchingBus(pc::Bus& machine, PollWatch& watch) : machine_(machine), watch_(watch) {}

  void Int(uint8_t vector, pc::Regs& regs) override;
  uint8_t ReadByte(pc::FarAddr at) override;
  void WriteByte(pc::FarAddr at, uint8_t value) override;
  uint16_t ReadWord(pc::FarAddr at) override;
  void WriteWord(pc::FarAddr at, uint16_t value) override;
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  pc::InterruptHandler* HookVector(uint8_t vector, pc::InterruptHandler* handler) override;
  [[noreturn]] void Exit(uint8_t exit_code) override;

  // Told when the program ends itself, before the machine unwinds.
  void SetOnExit(std::function<void()> on_exit) { on_exit_ = std::move(on_exit); }

 private:
  void Read(pc::FarAddr at, uint32_t bytes);

  pc::Bus& machine_;
  PollWatch& watch_;
  std::function<void()> on_exit_;
};

}  // namespace term
