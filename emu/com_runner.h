// Runs a DOS .COM program's real code on the simulated PC: a CPU emulator
// (unicorn, x86 real mode) executes the program in the machine's own memory;
// every `int` the program executes is served by the machine's Bus::Int, and
// its port I/O by Bus::In and Bus::Out. Interrupts the machine raises itself
// (Ctrl-Break 1Bh, Ctrl-C 23h, critical error 24h) reach the handlers the
// program put on those vectors with DOS function 25h.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "emu/stretch_watch.h"
#include "pc/bus.h"
#include "pc/machine/machine.h"

struct uc_struct;

namespace emu {

// The program did something the emulated PC cannot go on from (an invalid
// instruction, memory outside the megabyte, a long run without interrupts).
class ProgramFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How far a program may go without getting anywhere before the runner gives
// up on it with a ProgramFault. Virtual time passes only when the program
// waits or delays, so a program stuck in a loop would otherwise keep the
// runner busy (and its records growing) for ever.
struct CpuLimits {
  // Wall-clock time a stretch of code may run without executing an `int`.
  uint64_t stretch_us = 20'000'000;
  // Interrupts and port accesses in a row while no virtual time passes and
  // no input is taken. The programs do a few thousand at most between two
  // keys (drawing a window, printing a line).
  uint64_t services_without_progress = 100'000;
};

class ComRunner {
 public:
  static constexpr uint32_t kImageLimit = 0xFF00;  // bytes a .COM can hold

  // Loads `image` at the machine's program segment prefix, offset 100h.
  ComRunner(pc::machine::Machine& machine, std::span<const uint8_t> image,
            const CpuLimits& limits = {});
  ComRunner(const ComRunner&) = delete;
  ComRunner& operator=(const ComRunner&) = delete;
  ~ComRunner();

  // Runs the program from its first instruction. The machine's stop signals
  // (exit, waiting for input, time limit) come out of here as they come out
  // of a native program, so call it inside Machine::Run.
  void Run();

 private:
  class VectorProxy;
  // Closes the CPU, with what it holds of the program's code.
  struct CpuCloser {
    void operator()(uc_struct* uc) const;
  };

  void RunUntil(uint32_t stop_linear);
  void ServeInterrupt(uint8_t vector);
  bool ProgramOwnsVector(uint8_t vector) const;
  void DeliverThroughVector(uint8_t vector);
  void RaiseFromMachine(uint8_t vector, pc::Regs& regs);
  void FollowVectorChange(uint8_t vector);
  pc::Regs ReadRegs() const;
  void WriteRegs(const pc::Regs& regs);
  uint16_t Reg16(int reg) const;
  void SetReg16(int reg, uint16_t value);
  uint32_t Linear(uint16_t segment, uint16_t offset) const;
  void CountService();  // throws ProgramFault past the limit
  std::string Where() const;

  static void OnInterrupt(uc_struct* uc, uint32_t vector, void* self);
  static uint32_t OnIn(uc_struct* uc, uint32_t port, int size, void* self);
  static void OnOut(uc_struct* uc, uint32_t port, int size, uint32_t value, void* self);

  pc::machine::Machine& machine_;
  CpuLimits limits_;
  std::unique_ptr<uc_struct, CpuCloser> cpu_;
  uc_struct* uc_ = nullptr;          // cpu_, for the unicorn calls
  int pending_vector_ = -1;          // the `int` that stopped the CPU
  std::exception_ptr device_error_;  // thrown by a port handler, rethrown outside the CPU
  std::vector<std::unique_ptr<VectorProxy>> proxies_;
  uint32_t default_vector_ = 0;  // the machine's own entry (an IRET in the BIOS)
  // Services since the program last got somewhere (time passed, input taken).
  uint64_t services_ = 0;
  uint64_t progress_time_us_ = 0;
  uint64_t progress_inputs_ = 0;
  std::unique_ptr<StretchWatch> watch_;
};

}  // namespace emu
