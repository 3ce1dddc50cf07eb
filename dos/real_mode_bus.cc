#include "dos/real_mode_bus.h"

#include <cstddef>

extern "C" {
// int_thunks.S
void DosInt(uint32_t vector, pc::Regs* regs);
void DosCallFar(uint32_t target, pc::Regs* regs);
void DosExec(pc::Regs* regs);
extern const char IsrEntries[];
extern uint32_t isr_entry_esp;
void IsrDispatch(uint32_t frame_segment, uint32_t frame_offset);
}

namespace dos {
namespace {

// The assembly side knows the register block by these offsets.
static_assert(offsetof(pc::Regs, ax) == 0 && offsetof(pc::Regs, bx) == 2 &&
              offsetof(pc::Regs, cx) == 4 && offsetof(pc::Regs, dx) == 6 &&
              offsetof(pc::Regs, si) == 8 && offsetof(pc::Regs, di) == 10 &&
              offsetof(pc::Regs, bp) == 12 && offsetof(pc::Regs, ds) == 14 &&
              offsetof(pc::Regs, es) == 16 && offsetof(pc::Regs, flags) == 18);

// Offsets of the saved registers in a service entry's frame (int_thunks.S).
enum FrameOffset : uint16_t {
  // These must match the pushes in the assembly. The general registers lie four bytes apart in
  // PUSHAD order, with the stack pointer's place at 16 left out; the segment registers take two
  // bytes each.
  kFrameDi = 4,
  kFrameSi = 8,
  kFrameBp = 12,
  kFrameBx = 20,
  kFrameDx = 24,
  kFrameCx = 28,
  kFrameAx = 32,
  kFrameEs = 36,
  kFrameDs = 38,
  kFrameSlot = 40,
  kFrameFlags = 46,
};

// The distance between neighbouring stubs: slot 2 enters at IsrEntries + 16. It has to equal the
// stub size in the assembly.
constexpr uint16_t kEntryBytes = 8;
constexpr uint16_t kResultFlags = pc::Regs::kCarryFlag | pc::Regs::kZeroFlag;

// An interrupt has no context of its own; the entries reach the bus here.
RealModeBus* active_bus = nullptr;

uint16_t CodeSegment() {
  uint16_t segment = 0;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

}  // namespace

// Interrupts go to the bus constructed last, since each constructor overwrites active_bus.
RealModeBus::RealModeBus() : code_segment_(CodeSegment()) {
  active_bus = this;
}

void RealModeBus::Int(uint8_t vector, pc::Regs& regs) {
  DosInt(vector, &regs);
}

// FS is loaded with the target segment for each access, so DS and ES keep serving the compiled
// code. The offset is widened because it is used as a 32-bit address register.
uint8_t RealModeBus::ReadByte(pc::FarAddr at) {
  uint8_t value = 0;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(at.segment), "r"(static_cast<uint32_t>(at.offset))
               : "memory");
  return value;
}

void RealModeBus::WriteByte(pc::FarAddr at, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(at.segment), "r"(static_cast<uint32_t>(at.offset)), "q"(value)
               : "memory");
}

uint16_t RealModeBus::ReadWord(pc::FarAddr at) {
  // A word across the segment's end would fault; its bytes wrap instead.
  if (at.offset == 0xFFFF) {
    return static_cast<uint16_t>(ReadByte(at) | (ReadByte(at + 1) << 8));
  }
  uint16_t value = 0;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(at.segment), "r"(static_cast<uint32_t>(at.offset))
               : "memory");
  return value;
}

void RealModeBus::WriteWord(pc::FarAddr at, uint16_t value) {
  // The low byte goes first, as in ReadWord: 1234h leaves 34h at offset FFFFh and 12h at the
  // address after it.
  if (at.offset == 0xFFFF) {
    WriteByte(at, static_cast<uint8_t>(value));
    WriteByte(at + 1, static_cast<uint8_t>(value >> 8));
    return;
  }
  asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%1)"
               :
               : "r"(at.segment), "r"(static_cast<uint32_t>(at.offset)), "r"(value)
               : "memory");
}

uint8_t RealModeBus::In(uint16_t port) {
  uint8_t value = 0;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void RealModeBus::Out(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

void RealModeBus::SetVector(uint8_t vector, pc::FarAddr target) {
  pc::Regs r;
  // DOS function 25h takes the vector number in AL and the new address in DS:DX; vector 1Ch gives
  // AX = 251Ch.
  r.ax = static_cast<uint16_t>(0x2500 | vector);
  r.ds = target.segment;
  r.dx = target.offset;
  Int(0x21, r);
}

// Returns the handler that was set before, or null. Hooking a vector again reuses its slot and
// changes only the handler, so the saved address remains the one found at the first hook. A null
// handler restores that address and frees the slot.
pc::InterruptHandler* RealModeBus::HookVector(uint8_t vector, pc::InterruptHandler* handler) {
  Slot* slot = nullptr;
  for (Slot& s : slots_) {
    if (s.used && s.vector == vector) slot = &s;
  }
  pc::InterruptHandler* previous = slot != nullptr ? slot->handler : nullptr;
  if (handler == nullptr) {
    if (slot != nullptr) {
      // This must come before the slot is cleared, which wipes the saved address.
      SetVector(vector, slot->previous);
      *slot = Slot{};
    }
    return previous;
  }
  if (slot == nullptr) {
    for (size_t i = 0; i < slots_.size() && slot == nullptr; ++i) {
      if (slots_[i].used) continue;
      slot = &slots_[i];
      pc::Regs r;
      r.ax = static_cast<uint16_t>(0x3500 | vector);
      // Function 35h returns the current address in ES:BX. It has to be read before SetVector
      // replaces it, or there would be nothing to restore.
      Int(0x21, r);
      *slot = Slot{true, vector, pc::FarAddr{r.es, r.bx}, nullptr};
      const auto entry = reinterpret_cast<uintptr_t>(IsrEntries) + i * kEntryBytes;
      SetVector(vector, pc::FarAddr{code_segment_, static_cast<uint16_t>(entry)});
    }
    // Every entry taken: the vector stays as it is.
    if (slot == nullptr) return previous;
  }
  // The vector is already live here; an interrupt that arrives earlier finds a null handler, and
  // Dispatch returns at once.
  slot->handler = handler;
  return previous;
}

void RealModeBus::Exit(uint8_t exit_code) {
  for (Slot& slot : slots_) {
    if (slot.used) HookVector(slot.vector, nullptr);
  }
  pc::Regs r;
  r.ax = static_cast<uint16_t>(0x4C00 | exit_code);
  Int(0x21, r);
  __builtin_trap();  // DOS does not come back from 4Ch
}

// An unhooked vector gives a default FarAddr, so a caller has to tell that apart from a saved
// address.
pc::FarAddr RealModeBus::PreviousVector(uint8_t vector) const {
  for (const Slot& s : slots_) {
    if (s.used && s.vector == vector) return s.previous;
  }
  return pc::FarAddr{};
}

void RealModeBus::CallHandler(pc::FarAddr target, pc::Regs& regs) {
  // The segment goes into the high half: 1234:5678 becomes 12345678h.
  DosCallFar((static_cast<uint32_t>(target.segment) << 16) | target.offset, &regs);
}

void RealModeBus::RunProgram(pc::Regs& regs) {
  DosExec(&regs);
}

void RealModeBus::SetEntryStackTop(const void* top) {
  isr_entry_esp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(top));
}

void RealModeBus::Dispatch(pc::FarAddr frame) {
  const uint16_t index = ReadWord(frame + kFrameSlot);
  if (index >= slots_.size() || slots_[index].handler == nullptr) return;
  pc::Regs r;
  r.ax = ReadWord(frame + kFrameAx);
  r.bx = ReadWord(frame + kFrameBx);
  r.cx = ReadWord(frame + kFrameCx);
  r.dx = ReadWord(frame + kFrameDx);
  r.si = ReadWord(frame + kFrameSi);
  r.di = ReadWord(frame + kFrameDi);
  r.bp = ReadWord(frame + kFrameBp);
  r.ds = ReadWord(frame + kFrameDs);
  r.es = ReadWord(frame + kFrameEs);
  // The original flags are kept apart because the handler may change r.flags, and only carry and
  // zero are taken from it afterwards.
  const uint16_t flags = ReadWord(frame + kFrameFlags);
  r.flags = flags;
  slots_[index].handler->OnInterrupt(r);
  WriteWord(frame + kFrameAx, r.ax);
  WriteWord(frame + kFrameBx, r.bx);
  WriteWord(frame + kFrameCx, r.cx);
  WriteWord(frame + kFrameDx, r.dx);
  WriteWord(frame + kFrameSi, r.si);
  WriteWord(frame + kFrameDi, r.di);
  WriteWord(frame + kFrameBp, r.bp);
  WriteWord(frame + kFrameDs, r.ds);
  WriteWord(frame + kFrameEs, r.es);
  // Only the result flags; interrupt and trap flags stay the interrupted code's.
  WriteWord(frame + kFrameFlags,
            static_cast<uint16_t>((flags & ~kResultFlags) | (r.flags & kResultFlags)));
}

}  // namespace dos

extern "C" void IsrDispatch(uint32_t frame_segment, uint32_t frame_offset) {
  if (dos::active_bus == nullptr) return;
  dos::active_bus->Dispatch(
      pc::FarAddr{static_cast<uint16_t>(frame_segment), static_cast<uint16_t>(frame_offset)});
}
