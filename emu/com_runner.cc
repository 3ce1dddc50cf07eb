#include "emu/com_runner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

#include "emu/unicorn_library.h"
#include "pc/psp.h"

namespace emu {
namespace {

constexpr uint16_t kBiosSegment = 0xF000;
// Where a handler run for the machine returns to: a HLT in the BIOS that no
// program reaches otherwise.
constexpr uint16_t kReturnOffset = 0xFF60;
// DOS calls the critical-error handler on a stack of its own; this one is in
// the unused area below the environment.
constexpr uint16_t kDosStackSegment = 0x0050;
constexpr uint16_t kDosStackTop = 0x0100;

constexpr uint16_t kInterruptFlag = 0x0200;
constexpr uint16_t kTrapFlag = 0x0100;
// The status flags a service may change: OF, SF, ZF, AF, PF and CF.
constexpr uint16_t kStatusFlags = 0x08D5;

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

void Check(uc_err error, const char* what) {
  if (error != UC_ERR_OK) throw ProgramFault(std::string(what) + ": " + Unicorn().strerror(error));
}

// unicorn's translator takes the whole process down on some code it cannot
// handle: it aborts on a far JMP or CALL through a register (FF /3 and FF /5
// with a register operand, which a real CPU refuses as an invalid opcode),
// and dereferences a null pointer on other junk. While the CPU runs, such a
// signal lands back in Emulate, and the program is reported as faulty.
constexpr std::array<int, 5> kFaultSignals = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};
sigjmp_buf* g_fault_landing = nullptr;

extern "C" void LandFault(int signal) {
  siglongjmp(*g_fault_landing, signal);
}

// uc_emu_start, with `fault` set to the signal when unicorn broke down
// inside it. Nothing here needs unwinding: only C frames lie between the
// jump and its landing.
uc_err Emulate(uc_struct* uc, uint64_t begin, uint64_t until, int& fault) {
  sigjmp_buf landing;
  struct sigaction guard {};
  guard.sa_handler = &LandFault;
  sigemptyset(&guard.sa_mask);
  std::array<struct sigaction, kFaultSignals.size()> previous{};
  for (size_t i = 0; i < kFaultSignals.size(); ++i) {
    sigaction(kFaultSignals[i], &guard, &previous[i]);
  }
  g_fault_landing = &landing;
  volatile uc_err error = UC_ERR_OK;
  if (const int signal = sigsetjmp(landing, 1); signal == 0) {
    error = Unicorn().emu_start(uc, begin, until, 0, 0);
  } else {
    fault = signal;
  }
  g_fault_landing = nullptr;
  for (size_t i = 0; i < kFaultSignals.size(); ++i) {
    sigaction(kFaultSignals[i], &previous[i], nullptr);
  }
  return error;
}

}  // namespace

// Stands on a machine vector for a program handler: when the machine raises
// the interrupt, the program's code runs.
class ComRunner::VectorProxy final : public pc::InterruptHandler {
 public:
  VectorProxy(ComRunner& runner, uint8_t vector) : runner_(runner), vector_(vector) {}
  void OnInterrupt(pc::Regs& regs) override { runner_.RaiseFromMachine(vector_, regs); }

 private:
  ComRunner& runner_;
  uint8_t vector_;
};

void ComRunner::CpuCloser::operator()(uc_struct* uc) const {
  // The translated code goes first: unicorn keeps a bitmap for each page of
  // code the program wrote into, and frees it only with the page's last
  // translation. (Flushing all translations would too, but touches the
  // whole code buffer: a gigabyte.)
  Unicorn().ctl(uc, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), uint64_t{0}, uint64_t{0x110000});
  Unicorn().close(uc);
}

ComRunner::ComRunner(pc::machine::Machine& machine, std::span<const uint8_t> image,
                     const CpuLimits& limits)
    : machine_(machine), limits_(limits), proxies_(256) {
  if (image.size() > kImageLimit) throw ProgramFault("the program is too big for a .COM file");
  std::string unavailable;
  if (LoadUnicorn(unavailable) == nullptr) throw ProgramFault(unavailable);
  uc_struct* opened = nullptr;
  Check(Unicorn().open(UC_ARCH_X86, UC_MODE_16, &opened), "starting the CPU");
  // Owned from here on, so that a failure further down closes it again.
  cpu_.reset(opened);
  uc_ = opened;
  // The machine's memory is the CPU's: RAM and adapters writable, the BIOS
  // read-only, and the 64 KiB past the megabyte wrapping round as with the
  // A20 line off.
  std::span<uint8_t> memory = machine_.memory();
  Check(Unicorn().mem_map_ptr(uc_, 0, 0xF0000, UC_PROT_ALL, memory.data()), "mapping memory");
  Check(Unicorn().mem_map_ptr(uc_, 0xF0000, 0x10000, UC_PROT_READ | UC_PROT_EXEC,
                              memory.data() + 0xF0000),
        "mapping the BIOS");
  Check(Unicorn().mem_map_ptr(uc_, 0x100000, 0x10000, UC_PROT_ALL, memory.data()),
        "mapping the wrap");

  uc_hook hook = 0;
  Check(Unicorn().hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), this, 1,
                           0),
        "hooking interrupts");
  Check(Unicorn().hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&OnIn), this, 1, 0,
                           UC_X86_INS_IN),
        "hooking port input");
  Check(Unicorn().hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&OnOut), this, 1, 0,
                           UC_X86_INS_OUT),
        "hooking port output");

  watch_ = std::make_unique<StretchWatch>(uc_, limits_.stretch_us);

  machine_.Poke(Linear(kBiosSegment, kReturnOffset), 0xF4);
  default_vector_ = machine_.ReadWord(pc::FarAddr{0, 0}) |
                    (static_cast<uint32_t>(machine_.ReadWord(pc::FarAddr{0, 2})) << 16);

  // The program as DOS loads a .COM: after its PSP, all segment registers
  // on the PSP, the stack at the top of the segment (or of memory, when
  // less than 64 KiB is free) with a zero word on it (a near return goes to
  // the PSP's INT 20h).
  const uint16_t psp = pc::machine::Machine::kPspSegment;
  for (size_t i = 0; i < image.size(); ++i) {
    machine_.WriteByte(pc::FarAddr{psp, static_cast<uint16_t>(pc::psp::kProgramStart + i)},
                       image[i]);
  }
  const uint32_t memory_bytes =
      (uint32_t{machine_.ReadWord(pc::FarAddr{psp, pc::psp::kMemoryTop})} - psp) * 16;
  const uint32_t sp = std::min<uint32_t>(memory_bytes, 0x10000) - 2;
  machine_.WriteWord(pc::FarAddr{psp, static_cast<uint16_t>(sp)}, 0);
  for (int reg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) SetReg16(reg, psp);
  Check(Unicorn().reg_write(uc_, UC_X86_REG_ESP, &sp), "setting the stack");
  const uint32_t ip = pc::psp::kProgramStart;
  Check(Unicorn().reg_write(uc_, UC_X86_REG_EIP, &ip), "setting the entry");
  progress_time_us_ = machine_.NowUs();
  progress_inputs_ = machine_.inputs_delivered();
}

// The watch goes before the CPU it watches (members go in reverse order).
ComRunner::~ComRunner() = default;

void ComRunner::Run() {
  // Nothing returns to this address, so the run ends only through the machine.
  RunUntil(Linear(kBiosSegment, kReturnOffset));
}

uint32_t ComRunner::Linear(uint16_t segment, uint16_t offset) const {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}

uint16_t ComRunner::Reg16(int reg) const {
  uint32_t value = 0;
  Unicorn().reg_read(uc_, reg, &value);
  return static_cast<uint16_t>(value);
}

void ComRunner::SetReg16(int reg, uint16_t value) {
  uint32_t wide = value;
  if (reg == UC_X86_REG_EFLAGS) {
    uint32_t old = 0;
    Unicorn().reg_read(uc_, reg, &old);
    wide = (old & 0xFFFF0000u) | value;
  }
  Check(Unicorn().reg_write(uc_, reg, &wide), "setting a register");
}

std::string ComRunner::Where() const {
  return " at " + Hex(Reg16(UC_X86_REG_CS), 4) + ":" + Hex(Reg16(UC_X86_REG_EIP), 4);
}

void ComRunner::CountService() {
  const uint64_t now = machine_.NowUs();
  const uint64_t inputs = machine_.inputs_delivered();
  if (now != progress_time_us_ || inputs != progress_inputs_) {
    progress_time_us_ = now;
    progress_inputs_ = inputs;
    services_ = 0;
  }
  if (++services_ > limits_.services_without_progress) {
    throw ProgramFault("the program made " + std::to_string(limits_.services_without_progress) +
                       " interrupts and port accesses without waiting, delaying or taking input" +
                       Where());
  }
}

void ComRunner::RunUntil(uint32_t stop_linear) {
  for (;;) {
    pending_vector_ = -1;
    const uint16_t cs = Reg16(UC_X86_REG_CS);
    uint32_t ip = 0;
    Unicorn().reg_read(uc_, UC_X86_REG_EIP, &ip);
    int fault = 0;
    const auto started = std::chrono::steady_clock::now();
    watch_->Begin();
    const uc_err error = Emulate(uc_, Linear(cs, static_cast<uint16_t>(ip)), stop_linear, fault);
    watch_->End();
    const auto ran = std::chrono::steady_clock::now() - started;
    if (fault != 0) {
      throw ProgramFault("the CPU emulator broke down on the program's code (signal " +
                         std::to_string(fault) + ")" + Where());
    }
    if (device_error_) std::rethrow_exception(std::exchange(device_error_, nullptr));
    if (error != UC_ERR_OK) throw ProgramFault(std::string(Unicorn().strerror(error)) + Where());
    if (pending_vector_ >= 0) {
      CountService();
      ServeInterrupt(static_cast<uint8_t>(pending_vector_));
      continue;
    }
    if (Linear(Reg16(UC_X86_REG_CS), Reg16(UC_X86_REG_EIP)) == stop_linear) return;
    // Otherwise the watch stopped a stretch that went on too long, or the
    // CPU stopped by itself, before that, which it does on HLT: no
    // interrupt of the machine's ever wakes it.
    if (ran < std::chrono::microseconds(limits_.stretch_us)) {
      throw ProgramFault("the program halted the CPU (HLT)" + Where());
    }
    throw ProgramFault("the program ran " + std::to_string(limits_.stretch_us / 1000) +
                       " ms without an interrupt" + Where());
  }
}

void ComRunner::OnInterrupt(uc_struct* uc, uint32_t vector, void* self) {
  // Served outside the CPU: the machine may run program code again (a
  // handler) or end the run by throwing, neither of which can happen here.
  static_cast<ComRunner*>(self)->pending_vector_ = static_cast<int>(vector & 0xFF);
  Unicorn().emu_stop(uc);
}

uint32_t ComRunner::OnIn(uc_struct* uc, uint32_t port, int size, void* self) {
  auto& runner = *static_cast<ComRunner*>(self);
  uint32_t value = 0;
  try {
    runner.CountService();
    for (int i = 0; i < size; ++i) {
      value |= static_cast<uint32_t>(runner.machine_.In(static_cast<uint16_t>(port + i)))
               << (8 * i);
    }
  } catch (...) {
    runner.device_error_ = std::current_exception();
    Unicorn().emu_stop(uc);
  }
  return value;
}

void ComRunner::OnOut(uc_struct* uc, uint32_t port, int size, uint32_t value, void* self) {
  auto& runner = *static_cast<ComRunner*>(self);
  try {
    runner.CountService();
    for (int i = 0; i < size; ++i) {
      runner.machine_.Out(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
    }
  } catch (...) {
    runner.device_error_ = std::current_exception();
    Unicorn().emu_stop(uc);
  }
}

bool ComRunner::ProgramOwnsVector(uint8_t vector) const {
  const uint16_t at = static_cast<uint16_t>(vector * 4);
  const uint32_t target = machine_.Peek(at) | (machine_.Peek(at + 1u) << 8) |
                          (machine_.Peek(at + 2u) << 16) |
                          (static_cast<uint32_t>(machine_.Peek(at + 3u)) << 24);
  return target != default_vector_;
}

pc::Regs ComRunner::ReadRegs() const {
  pc::Regs r;
  r.ax = Reg16(UC_X86_REG_AX);
  r.bx = Reg16(UC_X86_REG_BX);
  r.cx = Reg16(UC_X86_REG_CX);
  r.dx = Reg16(UC_X86_REG_DX);
  r.si = Reg16(UC_X86_REG_SI);
  r.di = Reg16(UC_X86_REG_DI);
  r.bp = Reg16(UC_X86_REG_BP);
  r.ds = Reg16(UC_X86_REG_DS);
  r.es = Reg16(UC_X86_REG_ES);
  r.flags = Reg16(UC_X86_REG_EFLAGS);
  return r;
}

void ComRunner::WriteRegs(const pc::Regs& r) {
  SetReg16(UC_X86_REG_AX, r.ax);
  SetReg16(UC_X86_REG_BX, r.bx);
  SetReg16(UC_X86_REG_CX, r.cx);
  SetReg16(UC_X86_REG_DX, r.dx);
  SetReg16(UC_X86_REG_SI, r.si);
  SetReg16(UC_X86_REG_DI, r.di);
  SetReg16(UC_X86_REG_BP, r.bp);
  SetReg16(UC_X86_REG_DS, r.ds);
  SetReg16(UC_X86_REG_ES, r.es);
  const uint16_t flags = Reg16(UC_X86_REG_EFLAGS);
  SetReg16(UC_X86_REG_EFLAGS,
           static_cast<uint16_t>((flags & ~kStatusFlags) | (r.flags & kStatusFlags)));
}

void ComRunner::ServeInterrupt(uint8_t vector) {
  if (ProgramOwnsVector(vector)) {
    DeliverThroughVector(vector);
    return;
  }
  pc::Regs regs = ReadRegs();
  const bool sets_vector = vector == 0x21 && regs.ah() == 0x25;
  const uint8_t changed = regs.al();
  machine_.Int(vector, regs);
  WriteRegs(regs);
  if (sets_vector) FollowVectorChange(changed);
}

void ComRunner::DeliverThroughVector(uint8_t vector) {
  // As the CPU does: flags, CS and IP onto the stack, interrupts and
  // tracing off, on through the vector.
  const uint16_t ss = Reg16(UC_X86_REG_SS);
  const uint16_t sp = static_cast<uint16_t>(Reg16(UC_X86_REG_SP) - 6);
  const uint16_t flags = Reg16(UC_X86_REG_EFLAGS);
  machine_.WriteWord(pc::FarAddr{ss, sp}, Reg16(UC_X86_REG_EIP));
  machine_.WriteWord(pc::FarAddr{ss, static_cast<uint16_t>(sp + 2)}, Reg16(UC_X86_REG_CS));
  machine_.WriteWord(pc::FarAddr{ss, static_cast<uint16_t>(sp + 4)}, flags);
  SetReg16(UC_X86_REG_SP, sp);
  SetReg16(UC_X86_REG_EFLAGS, static_cast<uint16_t>(flags & ~(kInterruptFlag | kTrapFlag)));
  const uint16_t at = static_cast<uint16_t>(vector * 4);
  SetReg16(UC_X86_REG_CS, machine_.ReadWord(pc::FarAddr{0, static_cast<uint16_t>(at + 2)}));
  const uint32_t ip = machine_.ReadWord(pc::FarAddr{0, at});
  Check(Unicorn().reg_write(uc_, UC_X86_REG_EIP, &ip), "entering a handler");
}

void ComRunner::FollowVectorChange(uint8_t vector) {
  // The machine raises its interrupts through Bus hooks; a vector the
  // program owns gets a proxy there, and loses it when put back.
  if (ProgramOwnsVector(vector)) {
    if (!proxies_[vector]) proxies_[vector] = std::make_unique<VectorProxy>(*this, vector);
    machine_.HookVector(vector, proxies_[vector].get());
  } else {
    machine_.HookVector(vector, nullptr);
  }
}

void ComRunner::RaiseFromMachine(uint8_t vector, pc::Regs& regs) {
  // The interrupted program's state stays as it is; the handler runs with
  // the machine's registers and returns to the BIOS's HLT.
  uc_context* saved = nullptr;
  Check(Unicorn().context_alloc(uc_, &saved), "saving the CPU");
  struct Release {
    uc_context* context;
    ~Release() { Unicorn().context_free(context); }
  } release{saved};
  Check(Unicorn().context_save(uc_, saved), "saving the CPU");

  WriteRegs(regs);
  if (vector == 0x24) {
    SetReg16(UC_X86_REG_SS, kDosStackSegment);
    SetReg16(UC_X86_REG_SP, kDosStackTop);
  }
  SetReg16(UC_X86_REG_CS, kBiosSegment);
  const uint32_t return_ip = kReturnOffset;
  Check(Unicorn().reg_write(uc_, UC_X86_REG_EIP, &return_ip), "entering a handler");
  DeliverThroughVector(vector);
  RunUntil(Linear(kBiosSegment, kReturnOffset));

  const pc::Regs after = ReadRegs();
  regs.ax = after.ax;
  regs.bx = after.bx;
  regs.cx = after.cx;
  regs.dx = after.dx;
  regs.si = after.si;
  regs.di = after.di;
  regs.bp = after.bp;
  regs.ds = after.ds;
  regs.es = after.es;
  regs.flags = static_cast<uint16_t>((regs.flags & ~kStatusFlags) | (after.flags & kStatusFlags));
  Check(Unicorn().context_restore(uc_, saved), "restoring the CPU");
}

}  // namespace emu
