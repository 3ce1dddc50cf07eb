// The seam between a program and the PC it runs on.
//
// A program sees the machine only through this narrow surface, shaped like the
// real one: software interrupts with a register block, byte and word access to
// a segment and offset, port input and output, and the end of the program with
// an exit code. The simulated machine implements it natively; a real-mode
// build would implement it with `int`, far pointers and `in`/`out`.
#pragma once

#include <cstdint>

namespace pc {

// A real-mode address. Linear address = segment * 16 + offset (20 bits).
struct FarAddr {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

// The general registers and flags a software interrupt sees and returns.
struct Regs {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t si = 0;
  uint16_t di = 0;
  uint16_t bp = 0;
  uint16_t ds = 0;
  uint16_t es = 0;
  uint16_t flags = 0;

  static constexpr uint16_t kCarryFlag = 0x0001;
  static constexpr uint16_t kZeroFlag = 0x0040;

  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
  bool carry() const { return (flags & kCarryFlag) != 0; }
  void set_carry(bool on) {
    flags = static_cast<uint16_t>(on ? (flags | kCarryFlag) : (flags & ~kCarryFlag));
  }
  bool zero() const { return (flags & kZeroFlag) != 0; }
  void set_zero(bool on) {
    flags = static_cast<uint16_t>(on ? (flags | kZeroFlag) : (flags & ~kZeroFlag));
  }
};

// A handler a program puts on an interrupt vector (Ctrl-Break 1Bh, Ctrl-C 23h,
// critical error 24h, divide error 00h). The machine calls it where the real
// one would jump through the vector.
class InterruptHandler {
 public:
  virtual void OnInterrupt(Regs& regs) = 0;

 protected:
  ~InterruptHandler() = default;
};

class Bus {
 public:
  // Software interrupt `int vector` with the register block in and out.
  virtual void Int(uint8_t vector, Regs& regs) = 0;

  virtual uint8_t ReadByte(FarAddr at) = 0;
  virtual void WriteByte(FarAddr at, uint8_t value) = 0;
  // Little-endian, as the CPU stores words.
  virtual uint16_t ReadWord(FarAddr at) = 0;
  virtual void WriteWord(FarAddr at, uint16_t value) = 0;

  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;

  // Points `vector` at `handler` (nullptr: the machine's own service) and
  // returns the handler it replaces, so that it can be put back.
  virtual InterruptHandler* HookVector(uint8_t vector, InterruptHandler* handler) = 0;

  // Ends the program (DOS function 4Ch). Never returns to the caller.
  [[noreturn]] virtual void Exit(uint8_t exit_code) = 0;

 protected:
  ~Bus() = default;
};

// The address `bytes` further on in the same segment; the offset wraps at
// 64 KiB as the CPU's does.
constexpr FarAddr operator+(FarAddr at, uint16_t bytes) {
  return FarAddr{at.segment, static_cast<uint16_t>(at.offset + bytes)};
}

}  // namespace pc
