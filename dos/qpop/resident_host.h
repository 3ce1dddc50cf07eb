// The resident part of QPOP: the hooks that watch for the hot key (at the
// keyboard interrupt as it is pressed, in the keyboard buffer as a program
// asks the BIOS for a key), and that pop the calculator up at the first
// point where that is safe: a timer tick, a program's call for a key, or
// DOS's idle interrupt while DOS waits for a key. Never inside DOS, never
// while a hardware interrupt is in service, never twice at once.
#pragma once

#include <cstdint>
#include <span>

#include "dos/qpop/pop_up.h"
#include "dos/qpop/resident_record.h"
#include "dos/real_mode_bus.h"
#include "pc/bus.h"
#include "pc/keys.h"

namespace qpop {

class ResidentHost {
 public:
  // `record` is in the resident memory too; the host fills in what it
  // does.
  // `stack` is what interrupts from the interrupted program's stack move
  // to (int_thunks.S), the pop-up's.
  ResidentHost(dos::RealModeBus& bus, ResidentRecord& record, const PopUpMemory& memory,
               std::span<uint8_t> stack, const pc::keys::Chord& hot_key, pc::FarAddr in_dos);
  ResidentHost(const ResidentHost&) = delete;
  ResidentHost& operator=(const ResidentHost&) = delete;

  // Takes the vectors of kHookedVectors, noting each in the record.
  void Hook();
  // From now on the hot key pops the calculator up (until then it is only
  // noted): the program is resident.
  void GoLive() { live_ = true; }

 private:
  struct Watch final : pc::InterruptHandler {
    ResidentHost* host = nullptr;
    uint8_t vector = 0;
    void OnInterrupt(pc::Regs& regs) override { host->OnInterrupt(vector, regs); }
  };

  void OnInterrupt(uint8_t vector, pc::Regs& regs);
  void PassOn(uint8_t vector, pc::Regs& regs);
  void OnKeyboard(pc::Regs& regs);
  void OnKeyService(pc::Regs& regs);
  void OnMultiplex(pc::Regs& regs);
  // Pops up (or beeps) when the hot key waits and `point` is safe.
  void MaybePopUp(PopUpPoint point);
  bool SafeAt(PopUpPoint point);
  void Beep();
  void NoteStackUse();

  dos::RealModeBus& bus_;
  ResidentRecord& record_;
  PopUpMemory memory_;
  std::span<uint8_t> stack_;
  pc::keys::Chord hot_key_;
  pc::FarAddr in_dos_;
  Watch watches_[kHookCount];
  bool live_ = false;
  bool busy_ = false;       // popped up, or beeping
  bool requested_ = false;  // the hot key came and waits for a safe point
  bool after_e0_ = false;   // the keyboard's last byte was the E0h prefix
};

// The bottom of the pop-up's stack, filled with this before the program
// stays resident, shows how much of the stack pop-ups have used.
inline constexpr uint8_t kUnusedStack = 0x5A;

}  // namespace qpop
