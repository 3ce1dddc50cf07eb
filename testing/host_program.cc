#include "testing/host_program.h"

#include <cstdint>

#include "dos/real_mode_bus.h"
#include "pc/bios.h"
#include "pc/bios_data_area.h"
#include "pc/dos.h"
#include "testing/host_files.h"

namespace qhost {
namespace {

using namespace host_files;

constexpr uint8_t kKeyboardVector = 0x16;
constexpr uint8_t kDosVector = 0x21;
constexpr uint8_t kCriticalErrorVector = 0x24;
constexpr uint8_t kBreakVector = 0x1B;

// Both files live here, in the program's own segment, where DOS reads and
// writes them through DS:DX.
uint8_t g_scenario[kMaxScenarioBytes];
uint8_t g_result[kMaxResultBytes];
char g_name[80];
uint8_t g_tail[kTailBytes + 2];
uint8_t g_printed[kMaxPrinted];

// DOS function 4Bh's parameter block: environment (0: a copy of ours), the
// command tail and the two FCBs, as far pointers.
struct ExecBlock {
  uint16_t environment = 0;
  uint16_t tail_offset = 0;
  uint16_t tail_segment = 0;
  uint16_t fcb1_offset = 0x5C;
  uint16_t fcb1_segment = 0;
  uint16_t fcb2_offset = 0x6C;
  uint16_t fcb2_segment = 0;
} __attribute__((packed));
ExecBlock g_exec;

uint16_t Offset(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

uint16_t Word(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// The keys of the scenario go into the BIOS keyboard buffer: as many as it
// takes at the start (function 05h), and the others one at a time whenever
// the program looks at the keyboard and finds the buffer empty. A
// Ctrl-Break is made as the keyboard's interrupt makes it: the buffer
// emptied, a zero word stored, the BIOS's break flag set, interrupt 1Bh.
class KeyFeeder final : public pc::InterruptHandler {
 public:
  KeyFeeder(dos::RealModeBus& bus, const uint8_t* keys, uint16_t count)
      : bus_(bus), keys_(keys), count_(count) {}

  void Fill() {
    while (next_ < count_ && Key(next_) != kCtrlBreak && Push(Key(next_))) ++next_;
  }

  void OnInterrupt(pc::Regs& regs) override {
    const uint8_t function = regs.ah();
    if (function == 0x00 || function == 0x01 || function == 0x10 || function == 0x11) Feed();
    bus_.CallHandler(bus_.PreviousVector(kKeyboardVector), regs);
  }

 private:
  uint16_t Key(uint16_t i) const { return Word(keys_ + 2 * i); }

  bool BufferEmpty() {
    return bus_.ReadWord(pc::bda::At(pc::bda::kBufferHead)) ==
           bus_.ReadWord(pc::bda::At(pc::bda::kBufferTail));
  }

  bool Push(uint16_t key) {
    pc::Regs r;
    r.set_ah(0x05);
    r.cx = key;
    bus_.CallHandler(bus_.PreviousVector(kKeyboardVector), r);
    return r.al() == 0;
  }

  void Feed() {
    if (next_ >= count_ || !BufferEmpty()) return;
    const uint16_t key = Key(next_++);
    if (key != kCtrlBreak) {
      Push(key);
      return;
    }
    const uint16_t start = bus_.ReadWord(pc::bda::At(pc::bda::kBufferStartPointer));
    bus_.WriteWord(pc::bda::At(pc::bda::kBufferHead), start);
    bus_.WriteWord(pc::bda::At(pc::bda::kBufferTail), start);
    Push(0x0000);
    const pc::FarAddr flag = pc::bda::At(pc::bda::kBreakFlag);
    bus_.WriteByte(flag, static_cast<uint8_t>(bus_.ReadByte(flag) | 0x80));
    pc::Regs r;
    bus_.Int(kBreakVector, r);
  }

  dos::RealModeBus& bus_;
  const uint8_t* keys_;
  uint16_t count_;
  uint16_t next_ = 0;
};

// What the program prints on LPT1, kept by the host: a hook on interrupt
// 21h finds the handle DOS opens on LPT1 (or PRN) and answers its writes
// itself, keeping the bytes, as the scenario's printer would: ready, or
// after some bytes a critical error through the program's own interrupt
// 24h handler, as DOS raises it for a character device (AH B9h: a write,
// fail, retry and ignore allowed; DI the error code). Everything else
// goes on to DOS.
class PrinterHook final : public pc::InterruptHandler {
 public:
  PrinterHook(dos::RealModeBus& bus, uint8_t mode, uint16_t fail_after)
      : bus_(bus), mode_(mode), fail_after_(fail_after) {}

  uint16_t printed() const { return printed_; }

  void OnInterrupt(pc::Regs& regs) override {
    const uint8_t function = regs.ah();
    if ((function == 0x3C || function == 0x3D) && NamesPrinter(pc::FarAddr{regs.ds, regs.dx})) {
      if (mode_ == kPrinterAbsent) return Fail(regs, pc::dos::kAccessDenied);
      PassOn(regs);
      if (!regs.carry()) handle_ = static_cast<int>(regs.ax);
      return;
    }
    if (function == 0x40 && static_cast<int>(regs.bx) == handle_) return Write(regs);
    if (function == 0x3E && static_cast<int>(regs.bx) == handle_) handle_ = -1;
    PassOn(regs);
  }

 private:
  static constexpr int kMaxRetries = 3;

  void PassOn(pc::Regs& regs) { bus_.CallHandler(bus_.PreviousVector(kDosVector), regs); }

  static void Fail(pc::Regs& regs, uint16_t error) {
    regs.set_carry(true);
    regs.ax = error;
  }

  // "LPT1" or "PRN", in any case, with or without a colon.
  bool NamesPrinter(pc::FarAddr name) {
    char text[6] = {};
    for (uint16_t i = 0; i < 5; ++i) {
      uint8_t c = bus_.ReadByte(name + i);
      if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
      text[i] = static_cast<char>(c);
      if (c == 0) break;
    }
    const auto is = [&](const char* device) {
      size_t i = 0;
      for (; device[i] != 0; ++i) {
        if (text[i] != device[i]) return false;
      }
      return text[i] == 0 || (text[i] == ':' && text[i + 1] == 0);
    };
    return is("LPT1") || is("PRN");
  }

  uint8_t FaultCode() const {
    switch (mode_) {
      case kPrinterOffline:
        return 0x02;
      case kPrinterPaperOut:
        return 0x09;
      case kPrinterFault:
        return 0x0A;
      default:
        return 0x0C;
    }
  }

  void Write(pc::Regs& regs) {
    const uint16_t count = regs.cx;
    uint16_t sent = 0;
    int retries = 0;
    while (sent < count) {
      uint16_t room = static_cast<uint16_t>(count - sent);
      if (mode_ != kPrinterReady) {
        const uint16_t left = fail_after_ > printed_ ? fail_after_ - printed_ : 0;
        if (left < room) room = left;
      }
      for (uint16_t i = 0; i < room; ++i) {
        const uint8_t byte = bus_.ReadByte(pc::FarAddr{regs.ds, regs.dx} + (sent + i));
        if (printed_ < kMaxPrinted) g_printed[printed_] = byte;
        ++printed_;
      }
      sent = static_cast<uint16_t>(sent + room);
      if (sent == count) break;
      pc::Regs e;
      e.set_ah(0xB9);
      e.di = FaultCode();
      bus_.Int(kCriticalErrorVector, e);
      if (e.al() == 0) break;                                // ignore: as if it were written
      if (e.al() == 1 && ++retries < kMaxRetries) continue;  // retry
      return Fail(regs, pc::dos::kFailOnCriticalError);      // fail (and abort, not offered here)
    }
    regs.set_carry(false);
    regs.ax = count;
  }

  dos::RealModeBus& bus_;
  uint8_t mode_;
  uint16_t fail_after_;
  uint16_t printed_ = 0;
  int handle_ = -1;
};

// The name in parameter `index` as ASCIIZ text in g_name.
bool NameOf(runtime::RunTime& rt, int index) {
  const runtime::ParamText name = rt.ParamStr(index);
  if (name.empty() || name.size() >= sizeof g_name) return false;
  for (size_t i = 0; i < name.size(); ++i) g_name[i] = name[i];
  g_name[name.size()] = 0;
  return true;
}

// The scenario file into g_scenario; its length, or 0.
uint16_t ReadScenario(runtime::RunTime& rt, uint16_t segment) {
  pc::Regs r;
  r.ax = 0x3D00;
  r.ds = segment;
  r.dx = Offset(g_name);
  rt.DosCall(r);
  if (r.carry()) return 0;
  const uint16_t handle = r.ax;
  r = pc::Regs{};
  r.set_ah(0x3F);
  r.bx = handle;
  r.cx = sizeof g_scenario;
  r.ds = segment;
  r.dx = Offset(g_scenario);
  rt.DosCall(r);
  const uint16_t length = r.carry() ? 0 : r.ax;
  r = pc::Regs{};
  r.set_ah(0x3E);
  r.bx = handle;
  rt.DosCall(r);
  return length;
}

bool ScenarioIsWhole(uint16_t length) {
  if (length < kScenarioKeys) return false;
  for (int i = 0; i < 4; ++i) {
    if (g_scenario[i] != kScenarioMagic[i]) return false;
  }
  const uint16_t keys = Word(g_scenario + kScenarioKeyCount);
  const uint16_t cells = Word(g_scenario + kScenarioCellBytes);
  return keys <= kMaxKeys && cells <= kMaxCellBytes && length == kScenarioKeys + 2 * keys + cells &&
         g_scenario[kScenarioTail] < kTailBytes - 1 &&
         g_scenario[kScenarioPrinter] <= kPrinterFailure;
}

// The host's screen: the mode (with the EGA/VGA font for 43 or 50 rows),
// every cell, the cursor's place and shape.
void PaintScreen(pc::Bus& bus) {
  const uint8_t rows = g_scenario[kScenarioRows];
  // The scan lines of the next mode set stay with the adapter: 350 for the
  // 8 x 8 font to give 43 rows, the VGA's 400 otherwise (50 rows with it).
  pc::Regs r;
  r.ax = rows == 43 ? 0x1201 : 0x1202;
  r.set_bl(0x30);
  bus.Int(0x10, r);
  pc::bios::SetVideoMode(bus, g_scenario[kScenarioMode]);
  if (rows > 25) {
    r = pc::Regs{};
    r.ax = 0x1112;  // the 8 x 8 font
    bus.Int(0x10, r);
  }
  const uint16_t segment = g_scenario[kScenarioMode] == 7 ? 0xB000 : 0xB800;
  const uint16_t keys = Word(g_scenario + kScenarioKeyCount);
  const uint8_t* cells = g_scenario + kScenarioKeys + 2 * keys;
  const uint16_t cell_bytes = Word(g_scenario + kScenarioCellBytes);
  for (uint16_t i = 0; i < cell_bytes; ++i) bus.WriteByte(pc::FarAddr{segment, i}, cells[i]);
  pc::bios::SetCursorPosition(bus, 0, g_scenario[kScenarioCursorCol],
                              g_scenario[kScenarioCursorRow]);
  pc::bios::SetCursorShape(bus, g_scenario[kScenarioCursorStart], g_scenario[kScenarioCursorEnd]);
}

// Runs the scenario's program; DOS's error code, or 0.
uint16_t RunProgram(dos::RealModeBus& bus, uint16_t segment) {
  const uint8_t* tail = g_scenario + kScenarioTail;
  g_tail[0] = tail[0];
  for (uint8_t i = 0; i < tail[0]; ++i) g_tail[1 + i] = tail[1 + i];
  g_tail[1 + tail[0]] = 0x0D;
  g_exec = ExecBlock{};
  g_exec.tail_offset = Offset(g_tail);
  g_exec.tail_segment = segment;
  g_exec.fcb1_segment = segment;
  g_exec.fcb2_segment = segment;
  pc::Regs r;
  r.ax = 0x4B00;
  r.ds = segment;
  r.dx = static_cast<uint16_t>(Offset(g_scenario) + kScenarioProgram);
  r.es = segment;
  r.bx = Offset(&g_exec);
  bus.RunProgram(r);
  return r.carry() ? r.ax : 0;
}

// What the screen shows now, and the program's end (function 4Dh).
uint16_t RecordResult(pc::Bus& bus, uint8_t status, uint16_t run_error, uint16_t printed) {
  for (int i = 0; i < 4; ++i) g_result[i] = kResultMagic[i];
  const pc::bios::VideoMode mode = pc::bios::GetVideoMode(bus);
  const uint8_t columns = mode.columns;
  const uint8_t rows =
      pc::bios::IsEgaOrBetter(bus)
          ? static_cast<uint8_t>(bus.ReadByte(pc::bda::At(pc::bda::kRowsMinusOne)) + 1)
          : 25;
  const pc::bios::CursorState cursor = pc::bios::GetCursor(bus, 0);
  g_result[kResultMode] = mode.mode;
  g_result[kResultRows] = rows;
  g_result[kResultColumns] = columns;
  g_result[kResultCursorCol] = cursor.col;
  g_result[kResultCursorRow] = cursor.row;
  g_result[kResultCursorStart] = cursor.start;
  g_result[kResultCursorEnd] = cursor.end;
  pc::Regs r;
  r.set_ah(0x4D);
  bus.Int(0x21, r);
  g_result[kResultExitCode] = status == kRan ? r.al() : 0;
  g_result[kResultEndType] = status == kRan ? r.ah() : 0;
  g_result[kResultStatus] = status;
  g_result[kResultRunError] = static_cast<uint8_t>(run_error);
  g_result[kResultRunError + 1] = static_cast<uint8_t>(run_error >> 8);
  const uint16_t segment = mode.mode == 7 ? 0xB000 : 0xB800;
  uint16_t bytes = static_cast<uint16_t>(rows * columns * 2);
  if (bytes > kMaxCellBytes) bytes = kMaxCellBytes;
  for (uint16_t i = 0; i < bytes; ++i) {
    g_result[kResultCells + i] = bus.ReadByte(pc::FarAddr{segment, i});
  }
  if (printed > kMaxPrinted) printed = kMaxPrinted;
  g_result[kResultPrinted] = static_cast<uint8_t>(printed);
  g_result[kResultPrinted + 1] = static_cast<uint8_t>(printed >> 8);
  for (uint16_t i = 0; i < printed; ++i) g_result[kResultCells + bytes + i] = g_printed[i];
  return static_cast<uint16_t>(kResultCells + bytes + printed);
}

bool WriteResult(runtime::RunTime& rt, uint16_t segment, uint16_t bytes) {
  const pc::dos::Result created =
      pc::dos::Create(rt.bus(), pc::FarAddr{segment, Offset(g_name)}, 0);
  if (!created.ok) return false;
  const pc::dos::Result written =
      pc::dos::Write(rt.bus(), created.value, pc::FarAddr{segment, Offset(g_result)}, bytes);
  pc::Regs r;
  r.set_ah(0x3E);
  r.bx = created.value;
  rt.DosCall(r);
  return written.ok && written.value == bytes;
}

}  // namespace

void Main(runtime::RunTime& rt) {
  // The run time's start-up is left out: the program that runs must find
  // the vectors and the screen as the host left them.
  auto& bus = static_cast<dos::RealModeBus&>(rt.bus());
  const uint16_t segment = pc::dos::GetPsp(bus);
  if (!NameOf(rt, 1)) rt.Halt(1);
  const uint16_t length = ReadScenario(rt, segment);
  uint8_t status = kBadScenario;
  uint16_t run_error = 0;
  uint16_t printed = 0;
  if (ScenarioIsWhole(length)) {
    PaintScreen(bus);
    KeyFeeder feeder(bus, g_scenario + kScenarioKeys, Word(g_scenario + kScenarioKeyCount));
    PrinterHook printer(bus, g_scenario[kScenarioPrinter],
                        Word(g_scenario + kScenarioPrinterFailAfter));
    bus.HookVector(kKeyboardVector, &feeder);
    bus.HookVector(kDosVector, &printer);
    feeder.Fill();
    run_error = RunProgram(bus, segment);
    bus.HookVector(kDosVector, nullptr);
    bus.HookVector(kKeyboardVector, nullptr);
    printed = printer.printed();
    status = run_error == 0 ? kRan : kRunFailed;
  }
  const uint16_t bytes = RecordResult(bus, status, run_error, printed);
  if (!NameOf(rt, 2) || !WriteResult(rt, segment, bytes)) rt.Halt(2);
  rt.Halt(status);
}

}  // namespace qhost
