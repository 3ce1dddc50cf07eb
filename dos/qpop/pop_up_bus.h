// The bus the calculator's run time sees while it is popped up: the real
// PC's, except that the program's end comes back to the pop-up instead of
// ending a process (the process DOS has current is the one interrupted),
// and that DOS's Ctrl-C (interrupt 23h) is ignored: the run time would end
// the program from inside the DOS call that noticed it, and nothing can
// leave DOS halfway. Ctrl-Break still ends the calculator as it ends
// CALC.COM, through interrupt 1Bh, which the BIOS raises outside DOS.
#pragma once

#include <cstdint>

#include "dos/real_mode_bus.h"
#include "pc/bus.h"
#include "runtime/run_time.h"

namespace qpop {

class PopUpBus final : public pc::Bus {
 public:
  explicit PopUpBus(dos::RealModeBus& bus) : bus_(bus) {}
  PopUpBus(const PopUpBus&) = delete;
  PopUpBus& operator=(const PopUpBus&) = delete;

  // Runs `program` on `run_time` (which stands on this bus) until it ends;
  // its exit code.
  uint8_t Run(void (*program)(runtime::RunTime&), runtime::RunTime& run_time);

  void Int(uint8_t vector, pc::Regs& regs) override { bus_.Int(vector, regs); }
  uint8_t ReadByte(pc::FarAddr at) override { return bus_.ReadByte(at); }
  void WriteByte(pc::FarAddr at, uint8_t value) override { bus_.WriteByte(at, value); }
  uint16_t ReadWord(pc::FarAddr at) override { return bus_.ReadWord(at); }
  void WriteWord(pc::FarAddr at, uint16_t value) override { bus_.WriteWord(at, value); }
  uint8_t In(uint16_t port) override { return bus_.In(port); }
  void Out(uint16_t port, uint8_t value) override { bus_.Out(port, value); }
  pc::InterruptHandler* HookVector(uint8_t vector, pc::InterruptHandler* handler) override;
  // Puts back what the program hooked and returns to Run.
  [[noreturn]] void Exit(uint8_t exit_code) override;

 private:
  struct IgnoreCtrlC final : pc::InterruptHandler {
    void OnInterrupt(pc::Regs&) override {}  // carry clear: DOS goes on
  };
  static constexpr int kMostHooks = 8;

  dos::RealModeBus& bus_;
  IgnoreCtrlC ignore_ctrl_c_;
  // The program's handlers, by vector, as it hooked them.
  uint8_t hooked_[kMostHooks] = {};
  int hooked_count_ = 0;
  uint8_t exit_code_ = 0;
  void* jump_[5] = {};  // __builtin_setjmp's buffer
};

}  // namespace qpop
