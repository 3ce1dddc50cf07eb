#include "dos/qpop/pop_up.h"

#include "calc/calc_main.h"
#include "dos/qpop/pop_up_bus.h"
#include "pc/bios.h"
#include "pc/bios_data_area.h"
#include "pc/dos.h"
#include "pc/ports.h"
#include "pc/video.h"
#include "runtime/run_time.h"

namespace qpop {
namespace {

// The vectors the calculator's run time takes over while it runs: divide
// error, Ctrl-Break, Ctrl-C, critical error.
constexpr uint8_t kRunTimeVectors[] = {0x00, 0x1B, 0x23, 0x24};
constexpr int kRunTimeVectorCount = sizeof kRunTimeVectors;
constexpr uint8_t kMouseVector = 0x33;
constexpr uint8_t kBreakBit = 0x80;  // of the BIOS's break flag at 0040:0071
constexpr uint16_t kDtaInPsp = 0x80;
constexpr int kBytesPerRow = 160;

pc::FarAddr VectorAt(uint8_t vector) {
  return pc::FarAddr{0, static_cast<uint16_t>(vector * 4)};
}

// The room for the mouse driver's state, where the driver writes it.
pc::FarAddr MouseBuffer(const PopUpMemory& memory) {
  return pc::FarAddr{memory.psp,
                     static_cast<uint16_t>(reinterpret_cast<uintptr_t>(memory.mouse_state.data()))};
}

pc::FarAddr ReadVector(pc::Bus& bus, uint8_t vector) {
  return pc::FarAddr{bus.ReadWord(VectorAt(vector) + 2), bus.ReadWord(VectorAt(vector))};
}

void DropBreakKey(pc::Bus& bus) {
  const uint16_t head = bus.ReadWord(pc::bda::At(pc::bda::kBufferHead));
  if (head == bus.ReadWord(pc::bda::At(pc::bda::kBufferTail)) ||
      bus.ReadWord(pc::FarAddr{pc::bda::kSegment, head}) != 0) {
    return;
  }
  const uint16_t next = static_cast<uint16_t>(head + 2);
  const uint16_t end = bus.ReadWord(pc::bda::At(pc::bda::kBufferEndPointer));
  bus.WriteWord(pc::bda::At(pc::bda::kBufferHead),
                next >= end ? bus.ReadWord(pc::bda::At(pc::bda::kBufferStartPointer)) : next);
}

// What the pop-up keeps of the interrupted program's, outside its screen.
struct Kept {
  uint16_t psp = 0;
  pc::FarAddr dta;
  pc::FarAddr vectors[kRunTimeVectorCount];
  bool mouse = false;
  uint8_t page = 0;
  uint16_t cursor = 0;  // page 0's: column low, row high
  uint16_t shape = 0;   // end scan line low, start high
  uint8_t speaker = 0;
  uint8_t break_flag = 0;
};

Kept KeepAside(dos::RealModeBus& bus, const PopUpMemory& memory, uint16_t video, int rows) {
  Kept kept;
  kept.psp = pc::dos::GetPsp(bus);
  kept.dta = pc::dos::GetDta(bus);
  pc::dos::SetPsp(bus, memory.psp);
  pc::dos::SetDta(bus, pc::FarAddr{memory.psp, kDtaInPsp});
  for (int i = 0; i < kRunTimeVectorCount; ++i)
    kept.vectors[i] = ReadVector(bus, kRunTimeVectors[i]);
  if (MouseDriverPresent(bus) && pc::bios::MouseStateBytes(bus) != 0) {
    pc::bios::MouseSaveState(bus, MouseBuffer(memory));
    kept.mouse = true;
  }
  kept.page = bus.ReadByte(pc::bda::At(pc::bda::kActivePage));
  // The calculator draws on page 0: the screen shows that page while it is up.
  if (kept.page != 0) pc::bios::SetActivePage(bus, 0);
  kept.cursor = bus.ReadWord(pc::bda::At(pc::bda::kCursorPositions));
  kept.shape = bus.ReadWord(pc::bda::At(pc::bda::kCursorEndLine));
  const auto bytes = static_cast<uint16_t>(rows * kBytesPerRow);
  for (uint16_t i = 0; i < bytes; ++i) memory.cells[i] = bus.ReadByte(pc::FarAddr{video, i});
  kept.speaker = bus.In(pc::ports::kSpeakerGate) & pc::ports::kSpeakerBits;
  kept.break_flag = bus.ReadByte(pc::bda::At(pc::bda::kBreakFlag)) & kBreakBit;
  return kept;
}

void PutBack(dos::RealModeBus& bus, const PopUpMemory& memory, uint16_t video, int rows,
             const Kept& kept) {
  const auto bytes = static_cast<uint16_t>(rows * kBytesPerRow);
  for (uint16_t i = 0; i < bytes; ++i) bus.WriteByte(pc::FarAddr{video, i}, memory.cells[i]);
  pc::bios::SetCursorPosition(bus, 0, static_cast<uint8_t>(kept.cursor),
                              static_cast<uint8_t>(kept.cursor >> 8));
  pc::bios::SetCursorShape(bus, static_cast<uint8_t>(kept.shape >> 8),
                           static_cast<uint8_t>(kept.shape));
  if (kept.page != 0) pc::bios::SetActivePage(bus, kept.page);
  const uint8_t gate = bus.In(pc::ports::kSpeakerGate);
  bus.Out(pc::ports::kSpeakerGate,
          static_cast<uint8_t>((gate & ~pc::ports::kSpeakerBits) | kept.speaker));
  const pc::FarAddr flag = pc::bda::At(pc::bda::kBreakFlag);
  const uint8_t now = bus.ReadByte(flag);
  // A Ctrl-Break in the calculator leaves the BIOS's empty key word in the
  // buffer behind it: the calculator's, not a key for the interrupted program.
  if ((now & kBreakBit) != 0 && kept.break_flag == 0) DropBreakKey(bus);
  bus.WriteByte(flag, static_cast<uint8_t>((now & ~kBreakBit) | kept.break_flag));
  if (kept.mouse) {
    pc::bios::MouseRestoreState(bus, MouseBuffer(memory));
  }
  // The run time puts its vectors back as it ends; whatever it left is
  // put right here, each vector's two words at once.
  asm volatile("cli");
  for (int i = 0; i < kRunTimeVectorCount; ++i) {
    const pc::FarAddr at = VectorAt(kRunTimeVectors[i]);
    bus.WriteWord(at, kept.vectors[i].offset);
    bus.WriteWord(at + 2, kept.vectors[i].segment);
  }
  asm volatile("sti");
  pc::dos::SetDta(bus, kept.dta);
  pc::dos::SetPsp(bus, kept.psp);
}

}  // namespace

int CalculatorRows(pc::Bus& bus) {
  const pc::bios::VideoMode mode = pc::bios::GetVideoMode(bus);
  if (!(mode.mode == 2 || mode.mode == 3 || mode.mode == pc::video::kMonoMode) ||
      mode.columns != 80) {
    return 0;
  }
  const int rows = pc::bios::IsEgaOrBetter(bus)
                       ? bus.ReadByte(pc::bda::At(pc::bda::kRowsMinusOne)) + 1
                       : pc::video::kStandardRows;
  return rows >= pc::video::kStandardRows && rows <= pc::video::kMostRows ? rows : 0;
}

bool MouseDriverPresent(pc::Bus& bus) {
  const pc::FarAddr handler = ReadVector(bus, kMouseVector);
  return handler.segment != 0 || handler.offset != 0;
}

bool MouseStateFits(pc::Bus& bus, const PopUpMemory& memory) {
  return !MouseDriverPresent(bus) || pc::bios::MouseStateBytes(bus) <= memory.mouse_state.size();
}

uint8_t PopUp(dos::RealModeBus& bus, const PopUpMemory& memory, int rows) {
  const uint16_t video = pc::video::SegmentOfMode(pc::bios::GetVideoMode(bus).mode);
  const Kept kept = KeepAside(bus, memory, video, rows);
  PopUpBus calculator_bus(bus);
  runtime::RunTime run_time(calculator_bus, memory.heap);
  const uint8_t exit_code = calculator_bus.Run(&calc::Main, run_time);
  PutBack(bus, memory, video, rows, kept);
  return exit_code;
}

}  // namespace qpop
