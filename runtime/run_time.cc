/*
 * Gives a DOS program its start, end and system services on a pc::Bus. Start comes before any
 * screen work: it hooks the vectors, settles the text mode and fills in the screen fields that the
 * text methods read. Interrupts arrive in Handler::OnInterrupt, which either ends the run or
 * leaves a note in the RunTime: DosCall reads critical_error_ back, and the key methods act on
 * break_recorded_. Run-time errors and breaks end in Halt, which puts the vectors back first.
 */
#include "runtime/run_time.h"

#include "pc/bios.h"
#include "pc/bios_data_area.h"
#include "pc/dos.h"
#include "pc/ports.h"
#include "pc/psp.h"
#include "pc/video.h"

namespace runtime {
namespace {

// The vectors the run time takes over, in the order of Handler::Kind.
constexpr uint8_t kVectors[] = {0x00, 0x1B, 0x23, 0x24};

// Three digits with leading zeros, so 7 gives 007; thousands are dropped.
void AppendDecimal3(FixedText<40>& out, uint16_t value) {
  out.push_back(static_cast<char>('0' + value / 100 % 10));
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

void AppendHex4(FixedText<40>& out, uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(value >> shift) & 0xF]);
}

}  // namespace

// Each handler points back to this object, and Start hands the handlers' addresses to the bus, so
// a RunTime must stay where it was built while its hooks are installed.
RunTime::RunTime(pc::Bus& bus, std::span<std::byte> heap_arena) : bus_(bus), heap_(heap_arena) {
  for (size_t i = 0; i < hooks_.size(); ++i) {
    hooks_[i].vector = kVectors[i];
    hooks_[i].handler.kind = static_cast<Handler::Kind>(i);
    hooks_[i].handler.run_time = this;
  }
}

RunTime::~RunTime() {
  RestoreVectors();
}

void RunTime::Start() {
  for (Hook& hook : hooks_) {
    hook.previous = bus_.HookVector(hook.vector, &hook.handler);
    hook.installed = true;
  }
  // Both programs draw on 80 columns: a graphics mode becomes colour text,
  // and a 40-column text mode its 80-column counterpart (0 to 2, 1 to 3).
  // Setting the mode clears the screen.
  const uint8_t mode = pc::bios::GetVideoMode(bus_).mode;
  if (mode == 0 || mode == 1) {
    pc::bios::SetVideoMode(bus_, static_cast<uint8_t>(mode + 2));
  } else if (!(mode <= 3 || mode == 7)) {
    pc::bios::SetVideoMode(bus_, 3);
  }
  // The mode is read again because the lines above may have changed it.
  video_segment_ = pc::video::SegmentOfMode(pc::bios::GetVideoMode(bus_).mode);
  screen_rows_ =
      pc::bios::IsEgaOrBetter(bus_) ? bus_.ReadByte(pc::bda::At(pc::bda::kRowsMinusOne)) + 1 : 25;
  // Any row count outside 25 to 50 is taken as 25, since the window and its bounds checks are
  // built on this number.
  if (screen_rows_ < 25 || screen_rows_ > 50) screen_rows_ = 25;
  // Bit 7 is masked off so that the program's text does not take over blinking: a cell with 9Eh
  // gives 1Eh.
  normal_attr_ = pc::bios::ReadCharAttr(bus_, 0).attr & 0x7F;
  text_attr_ = normal_attr_;
  // With 25 rows the bottom right corner is 184Fh: row 24, column 79.
  window_ = WindowCorners{0x0000, static_cast<uint16_t>(((screen_rows_ - 1) << 8) | 79)};
  // Delays use the BIOS wait service, which the system timer itself paces,
  // so there is no loop to calibrate here.
}

// The installed flag lets this run twice: the destructor's call after Halt changes nothing, and a
// RunTime that was never started leaves the vectors alone.
void RunTime::RestoreVectors() {
  for (Hook& hook : hooks_) {
    if (!hook.installed) continue;
    bus_.HookVector(hook.vector, hook.previous);
    hook.installed = false;
  }
}

void RunTime::Halt(uint8_t exit_code) {
  // This comes before the exit so that no vector still leads to a handler of a program that has
  // ended.
  RestoreVectors();
  bus_.Exit(exit_code);
  __builtin_trap();  // a bus whose Exit came back would be broken
}

void RunTime::RunError(uint16_t code, pc::FarAddr place) {
  // The longest report, such as "Runtime error 200 at 0000:0000." with its line end, is 33
  // characters and fits in the 40.
  FixedText<40> report("Runtime error ");
  AppendDecimal3(report, code);
  report.append(" at ");
  AppendHex4(report, place.segment);
  report.push_back(':');
  AppendHex4(report, place.offset);
  report.append(".\r\n");
  for (char c : report.view()) pc::dos::DirectConsoleOutput(bus_, static_cast<uint8_t>(c));
  Halt(static_cast<uint8_t>(code));
}

// The divide and Ctrl-C cases need no break statement because RunError and Halt do not return.
// Ctrl-Break is only noted here; ActOnBreak ends the program later, at a key call.
void RunTime::Handler::OnInterrupt(pc::Regs& regs) {
  switch (kind) {
    case Kind::kDivide:
      run_time->RunError(kErrorDivisionByZero, pc::FarAddr{0, 0});
    case Kind::kBreak:
      if (run_time->break_recording_) run_time->break_recorded_ = true;
      break;
    case Kind::kCtrlC:
      run_time->Halt(kExitBreak);
    case Kind::kCritical:
      // Nobody is asked: the failing call fails, and DosCall reports it.
      run_time->critical_error_ = regs.di & 0xFF;
      // DOS passes the error code in the low byte of DI and takes 3 in AL as the answer "fail".
      regs.set_al(3);
      break;
  }
}

void RunTime::DosCall(pc::Regs& regs) {
  // Kept now because the interrupt returns its results in AX.
  const uint8_t function = regs.ah();
  // Cleared first, so that a code left from outside this call is not taken for its own.
  critical_error_ = -1;
  bus_.Int(0x21, regs);
  if (critical_error_ >= 0) {
    regs.set_carry(true);
    // Critical error 2 during function 3Dh gives AX = 152; during function 09h it gives FFFFh.
    regs.ax = function < 0x39 ? 0xFFFF : static_cast<uint16_t>(150 + critical_error_);
    critical_error_ = -1;
  }
}

// RunError does not return, so callers get a real block and need no null test. A request for 0
// bytes ends in the error report as well.
std::byte* RunTime::AllocateOrFail(size_t bytes, pc::FarAddr place) {
  std::byte* block = heap_.Allocate(bytes);
  if (block == nullptr) RunError(kErrorHeapOverflow, place);
  return block;
}

// Scans the tail anew for each parameter. A parameter has at least one character, so an empty text
// means the last one has been passed.
int RunTime::ParamCount() {
  int count = 0;
  while (!ParamStr(count + 1).empty()) ++count;
  return count;
}

ParamText RunTime::ParamStr(int index) {
  ParamText text;
  const uint16_t psp = pc::dos::GetPsp(bus_);
  if (index == 0) {
    // The program's path follows the environment's variables and a count word.
    const uint16_t env = bus_.ReadWord(pc::FarAddr{psp, pc::psp::kEnvironment});
    uint16_t at = 0;
    // The variables end at two zero bytes in a row, and the limit stops the search if there are
    // none. When A=1 is the only variable the zeros are at 3 and 4, the loop stops at 3 and the
    // path begins at 7.
    while (at < 0x7FF0 && !(bus_.ReadByte(pc::FarAddr{env, at}) == 0 &&
                            bus_.ReadByte(pc::FarAddr{env, static_cast<uint16_t>(at + 1)}) == 0)) {
      ++at;
    }
    at = static_cast<uint16_t>(at + 4);  // the two zeros and the count word
    for (uint8_t c; (c = bus_.ReadByte(pc::FarAddr{env, at})) != 0 && text.size() < 127; ++at) {
      text.push_back(static_cast<char>(c));
    }
    return text;
  }
  const uint8_t length = bus_.ReadByte(pc::FarAddr{psp, pc::psp::kTailLength});
  int current = 0;
  bool inside = false;
  for (uint16_t i = 0; i < length && i < pc::psp::kTailMax; ++i) {
    const uint8_t c = bus_.ReadByte(pc::FarAddr{psp, static_cast<uint16_t>(pc::psp::kTail + i)});
    // The first character of a run raises the count. In a tail of " /a  b" the slash makes it 1
    // and the b makes it 2, so index 2 gives "b".
    if (c > 32) {
      if (!inside) ++current;
      inside = true;
      if (current == index) text.push_back(static_cast<char>(c));
    } else {
      // The wanted parameter has just ended, so the rest of the tail need not be read.
      if (inside && current == index) break;
      inside = false;
    }
  }
  return text;
}

void RunTime::Sound(uint32_t freq_hz) {
  if (freq_hz == 0) {
    NoSound();
    return;
  }
  uint32_t divisor = pc::ports::kTimerHz / freq_hz;
  // The timer's counter has 16 bits and takes 0 as 65536, its lowest pitch. Very low and very high
  // frequencies are therefore held at the two ends.
  if (divisor > 0xFFFF) divisor = 0xFFFF;
  if (divisor == 0) divisor = 1;
  bus_.Out(pc::ports::kTimerControl, pc::ports::kChannel2SquareWave);
  // Both halves go through the same port, low byte first.
  bus_.Out(pc::ports::kTimerChannel2, static_cast<uint8_t>(divisor));
  bus_.Out(pc::ports::kTimerChannel2, static_cast<uint8_t>(divisor >> 8));
  // The port is read first because its other bits do not belong to the speaker and must keep their
  // values.
  bus_.Out(pc::ports::kSpeakerGate,
           static_cast<uint8_t>(bus_.In(pc::ports::kSpeakerGate) | pc::ports::kSpeakerBits));
}

void RunTime::NoSound() {
  bus_.Out(pc::ports::kSpeakerGate,
           static_cast<uint8_t>(bus_.In(pc::ports::kSpeakerGate) & ~pc::ports::kSpeakerBits));
}

void RunTime::Delay(uint32_t delay_ms) {
  // The wait is in microseconds; the 32-bit product holds delays up to 4294967 ms, about 71
  // minutes.
  pc::bios::Wait(bus_, delay_ms * 1000u);
}

}  // namespace runtime
