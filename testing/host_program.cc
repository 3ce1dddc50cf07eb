#include "testing/host_program.h"

#include <cstdint>

#include "dos/real_mode_bus.h"
#include "pc/bios.h"
#include "pc/bios_data_area.h"
#include "pc/dos.h"
#include "testing/dos_host_io.h"
#include "testing/host_files.h"
#include "testing/key_feeder.h"

namespace qhost {
namespace {

using namespace host_files;

constexpr uint8_t kKeyboardVector = 0x16;
constexpr uint8_t kDosVector = 0x21;
constexpr uint8_t kCriticalErrorVector = 0x24;

// Both files live here, in the program's own segment, where DOS reads and
// writes them through DS:DX.
uint8_t g_scenario[kMaxScenarioBytes];
uint8_t g_result[kMaxResultBytes];
uint8_t g_printed[kMaxPrinted];

uint16_t Word(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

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
  testing_dos::SetMode(bus, g_scenario[kScenarioMode], g_scenario[kScenarioRows]);
  const uint16_t segment = g_scenario[kScenarioMode] == 7 ? 0xB000 : 0xB800;
  const uint16_t keys = Word(g_scenario + kScenarioKeyCount);
  const uint8_t* cells = g_scenario + kScenarioKeys + 2 * keys;
  const uint16_t cell_bytes = Word(g_scenario + kScenarioCellBytes);
  for (uint16_t i = 0; i < cell_bytes; ++i) bus.WriteByte(pc::FarAddr{segment, i}, cells[i]);
  pc::bios::SetCursorPosition(bus, 0, g_scenario[kScenarioCursorCol],
                              g_scenario[kScenarioCursorRow]);
  pc::bios::SetCursorShape(bus, g_scenario[kScenarioCursorStart], g_scenario[kScenarioCursorEnd]);
}

// What the screen shows now, and the program's end (function 4Dh).
uint16_t RecordResult(pc::Bus& bus, uint8_t status, uint16_t run_error, uint16_t printed) {
  for (int i = 0; i < 4; ++i) g_result[i] = kResultMagic[i];
  const pc::bios::VideoMode mode = pc::bios::GetVideoMode(bus);
  const uint8_t columns = mode.columns;
  const uint8_t rows = testing_dos::ScreenRows(bus);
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

}  // namespace

void Main(runtime::RunTime& rt) {
  // The run time's start-up is left out: the program that runs must find
  // the vectors and the screen as the host left them.
  auto& bus = static_cast<dos::RealModeBus&>(rt.bus());
  testing_dos::FileName name;
  if (!testing_dos::ParamName(rt, 1, name)) rt.Halt(1);
  const uint16_t length = testing_dos::ReadWholeFile(rt, name, g_scenario);
  uint8_t status = kBadScenario;
  uint16_t run_error = 0;
  uint16_t printed = 0;
  if (ScenarioIsWhole(length)) {
    PaintScreen(bus);
    testing_dos::KeyFeeder feeder(bus, g_scenario + kScenarioKeys,
                                  Word(g_scenario + kScenarioKeyCount));
    PrinterHook printer(bus, g_scenario[kScenarioPrinter],
                        Word(g_scenario + kScenarioPrinterFailAfter));
    bus.HookVector(kKeyboardVector, &feeder);
    bus.HookVector(kDosVector, &printer);
    feeder.Fill();
    run_error =
        testing_dos::RunChild(rt, reinterpret_cast<const char*>(g_scenario + kScenarioProgram),
                              g_scenario + kScenarioTail);
    bus.HookVector(kDosVector, nullptr);
    bus.HookVector(kKeyboardVector, nullptr);
    printed = printer.printed();
    status = run_error == 0 ? kRan : kRunFailed;
  }
  const uint16_t bytes = RecordResult(bus, status, run_error, printed);
  const testing_dos::FilePiece result[] = {{testing_dos::Near(rt, g_result), bytes}};
  if (!testing_dos::ParamName(rt, 2, name) || !testing_dos::WriteWholeFile(rt, name, result)) {
    rt.Halt(2);
  }
  rt.Halt(status);
}

}  // namespace qhost
