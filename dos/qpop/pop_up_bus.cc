#include "dos/qpop/pop_up_bus.h"

namespace qpop {
namespace {

constexpr uint8_t kCtrlCVector = 0x23;

}  // namespace

uint8_t PopUpBus::Run(void (*program)(runtime::RunTime&), runtime::RunTime& run_time) {
  hooked_count_ = 0;
  exit_code_ = 0;
  if (__builtin_setjmp(jump_) == 0) {
    program(run_time);
    run_time.Halt(0);  // a program that returns ends with 0, as on DOS
  }
  return exit_code_;
}

pc::InterruptHandler* PopUpBus::HookVector(uint8_t vector, pc::InterruptHandler* handler) {
  int at = 0;
  while (at < hooked_count_ && hooked_[at] != vector) ++at;
  if (handler == nullptr) {
    if (at < hooked_count_) hooked_[at] = hooked_[--hooked_count_];
    bus_.HookVector(vector, nullptr);
    return nullptr;
  }
  // Every entry taken: the vector stays as it is, as on the real bus.
  if (at == hooked_count_ && hooked_count_ == kMostHooks) return nullptr;
  if (at == hooked_count_) hooked_[hooked_count_++] = vector;
  bus_.HookVector(vector, vector == kCtrlCVector ? &ignore_ctrl_c_ : handler);
  // The program's vectors were the interrupted program's, never a handler
  // of this bus, before it hooked them.
  return nullptr;
}

void PopUpBus::Exit(uint8_t exit_code) {
  while (hooked_count_ > 0) bus_.HookVector(hooked_[--hooked_count_], nullptr);
  exit_code_ = exit_code;
  __builtin_longjmp(jump_, 1);
}

}  // namespace qpop
