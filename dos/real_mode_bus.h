// The PC seam on a real PC under DOS: software interrupts with the `int`
// instruction, far memory through FS, port I/O with `in` and `out`, program
// handlers on interrupt vectors through service entries that call C++, and
// the end of the program through DOS function 4Ch.
#pragma once

#include <array>
#include <cstdint>

#include "pc/bus.h"

namespace dos {

class RealModeBus final : public pc::Bus {
 public:
  // Only one bus exists at a time: interrupt entries find their handlers
  // through it.
  RealModeBus();
  RealModeBus(const RealModeBus&) = delete;
  RealModeBus& operator=(const RealModeBus&) = delete;

  void Int(uint8_t vector, pc::Regs& regs) override;
  uint8_t ReadByte(pc::FarAddr at) override;
  void WriteByte(pc::FarAddr at, uint8_t value) override;
  uint16_t ReadWord(pc::FarAddr at) override;
  void WriteWord(pc::FarAddr at, uint16_t value) override;
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  // Puts one of the service entries on the vector (DOS 25h), keeping the
  // vector DOS had (35h); nullptr puts that one back.
  pc::InterruptHandler* HookVector(uint8_t vector, pc::InterruptHandler* handler) override;
  // Puts back every vector still hooked, then DOS function 4Ch.
  [[noreturn]] void Exit(uint8_t exit_code) override;

  // What a program that starts other programs or chains interrupts needs
  // beyond the seam:
  // The vector as it was before HookVector took it; 0:0 when not hooked.
  pc::FarAddr PreviousVector(uint8_t vector) const;
  // The handler at `target` as an interrupt would run it (the flags of
  // `regs` pushed but for the interrupt flag, a far call), with the
  // registers of `regs`; `regs` gets what it gives back, flags included.
  void CallHandler(pc::FarAddr target, pc::Regs& regs);
  // DOS function 4Bh (AX 4B00h, the registers of `regs`), the stack kept.
  void RunProgram(pc::Regs& regs);

  // Where an interrupt that comes on a stack not ours moves to while our
  // code has not called out: the top of the program's stack, as the
  // start-up code sets it, or of the stack a resident program keeps.
  static void SetEntryStackTop(const void* top);

  // Called by a service entry with the interrupted registers at `frame`.
  void Dispatch(pc::FarAddr frame);

  static constexpr int kSlots = 12;

 private:
  struct Slot {
    bool used = false;
    uint8_t vector = 0;
    pc::FarAddr previous{};  // the vector as DOS had it
    pc::InterruptHandler* handler = nullptr;
  };
  void SetVector(uint8_t vector, pc::FarAddr target);

  std::array<Slot, kSlots> slots_{};
  uint16_t code_segment_ = 0;
};

}  // namespace dos
