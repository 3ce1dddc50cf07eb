// The keyboard of the tests' DOS host programs (QHOST.COM, POPHOST.COM): a
// hook on interrupt 16h that types a scenario's keys into the BIOS
// keyboard buffer one at a time, whenever whoever asks for a key finds the
// buffer empty, as a person typing ahead would. A blocking read looks
// again after each key it types, so that a resident program on the vector
// below may take the key away (a hot key) before the read gets one. A
// Ctrl-Break is made as the keyboard's interrupt makes it: the buffer
// emptied, a zero word stored, the BIOS's break flag set, interrupt 1Bh.
#pragma once

#include <cstdint>

#include "dos/real_mode_bus.h"
#include "pc/bus.h"

namespace testing_dos {

// A key word for the keyboard's Ctrl-Break instead of a key.
inline constexpr uint16_t kCtrlBreakKey = 0xFFFF;

class KeyFeeder final : public pc::InterruptHandler {
 public:
  // Called before each key is typed, with the key.
  class Watcher {
   public:
    virtual void BeforeKey(uint16_t key) = 0;

   protected:
    ~Watcher() = default;
  };

  KeyFeeder(dos::RealModeBus& bus, const uint8_t* keys, uint16_t count, Watcher* watcher = nullptr)
      : bus_(bus), keys_(keys), count_(count), watcher_(watcher) {}

  // Types as many keys as the buffer takes now, up to a Ctrl-Break.
  void Fill();
  void OnInterrupt(pc::Regs& regs) override;

 private:
  uint16_t Key(uint16_t i) const;
  bool BufferEmpty();
  bool Push(uint16_t key);
  // Types the next key when the buffer is empty.
  void Feed();
  void PassOn(pc::Regs& regs);

  dos::RealModeBus& bus_;
  const uint8_t* keys_;
  uint16_t count_;
  Watcher* watcher_;
  uint16_t next_ = 0;
};

}  // namespace testing_dos
