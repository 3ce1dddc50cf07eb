/*
 * Builds the simulated PC's power-on state and carries a program's calls into it. The constructor
 * fills memory in steps, from the interrupt vectors to the program segment prefix, and then starts
 * the clock. Run hands the machine to the program as a Bus; its interrupts go through Int to a
 * hooked handler or a built-in service, and its memory accesses are reduced to 20-bit linear
 * addresses. A run can be ended from deep inside a service by throwing, and Run turns the
 * exception into a RunResult.
 */
#include "pc/machine/machine.h"

#include <algorithm>
#include <cstring>

#include "pc/bios_data_area.h"
#include "pc/dos.h"
#include "pc/machine/stops.h"
#include "pc/psp.h"
#include "pc/video.h"

namespace pc::machine {

// The members' declaration order matters: memory_end_ comes before dos_memory_, whose arguments
// read it. With an end at or below 1000h the first free segment equals the end, so function 48h
// has nothing to hand out until the program's block is resized.
Machine::Machine(const MachineConfig& config, const Devices& devices)
    : config_(config),
      devices_(devices),
      memory_(kAddressMask + 1),
      memory_end_(std::clamp(config.memory_end, static_cast<uint16_t>(kPspSegment + 0x10),
                             kMemoryEndLimit)),
      start_calendar_(devices.clock->StartCalendar()),
      mouse_(config.mouse_installed),
      dos_memory_(kPspSegment, std::min(kDosArenaFirst, memory_end_), memory_end_) {
  InstallVectors();
  ResetKeyboard();
  ResetVideo();
  // Has to follow ResetVideo, which settles the row count.
  mouse_.Reset(rows());  // the pointer at the centre of the screen
  WriteEnvironment();
  WriteProgramSegmentPrefix();
  StartClock();
}

void Machine::InstallVectors() {
  // Every vector starts at an IRET in the BIOS segment.
  constexpr uint16_t kIretOffset = 0xFF53;
  for (int v = 0; v < 256; ++v) {
    memory_[v * 4 + 0] = static_cast<uint8_t>(kIretOffset);
    memory_[v * 4 + 1] = static_cast<uint8_t>(kIretOffset >> 8);
    memory_[v * 4 + 2] = 0x00;
    memory_[v * 4 + 3] = 0xF0;
  }
  // Stored straight into memory_ because WriteByte drops writes from F0000h up. F000:FF53 is
  // linear FFF53h.
  memory_[0xF0000 + kIretOffset] = 0xCF;
}

void Machine::ResetKeyboard() {
  WriteByte(bda::At(bda::kKeyboardFlags), config_.keyboard_flags);
  WriteWord(bda::At(bda::kBufferHead), bda::kBufferStart);
  WriteWord(bda::At(bda::kBufferTail), bda::kBufferStart);
}

// The mode at power-on, then the extra rows, the host's cells and cursor.
void Machine::ResetVideo() {
  SetMode(config_.video_mode);
  const bool text = video::IsTextMode(config_.video_mode);
  // A configured 43 rows is stored as 42; 25 or fewer leaves what SetMode set up.
  if (text && config_.rows > 25 && config_.rows <= 50) {
    WriteByte(bda::At(bda::kRowsMinusOne), static_cast<uint8_t>(config_.rows - 1));
    WriteWord(bda::At(bda::kCharHeight), 8);
  }
  const uint32_t base = static_cast<uint32_t>(video_segment()) << 4;
  const size_t screen_bytes = std::min<size_t>(config_.screen.size(), 0x8000);
  std::copy_n(config_.screen.begin(), screen_bytes, memory_.begin() + base);
  // Clamping before subtracting keeps the result from going below zero: column 0 or 1 becomes 0.
  SetCursor(0,
            static_cast<uint8_t>(
                std::clamp(config_.cursor_col, 1, video::ColumnsOfMode(config_.video_mode)) - 1),
            static_cast<uint8_t>(std::clamp(config_.cursor_row, 1, rows()) - 1));
  if (config_.cursor_shape_given) {
    WriteByte(bda::At(bda::kCursorStartLine), config_.cursor_start);
    WriteByte(bda::At(bda::kCursorEndLine), config_.cursor_end);
  }
}

// One variable, then the program's own path (parameter 0).
void Machine::WriteEnvironment() {
  uint32_t at = static_cast<uint32_t>(kEnvSegment) << 4;
  const char kVars[] = "PATH=C:\\";
  std::memcpy(&memory_[at], kVars, sizeof kVars);  // includes its zero
  at += sizeof kVars;
  memory_[at++] = 0;  // end of the variables
  memory_[at++] = 1;  // one string follows
  memory_[at++] = 0;
  const std::string& path = config_.program_path;
  // The environment has 1024 bytes, from 0600h up to the prefix at 0A00h. The variables take 9,
  // the three bytes after them 3, the path at most 999 and its zero 1, which makes 1012.
  const size_t n = std::min<size_t>(path.size(), 0x3F0 - sizeof kVars);
  std::memcpy(&memory_[at], path.data(), n);
  memory_[at + n] = 0;
}

// INT 20h, the top of memory, the environment, the command tail.
void Machine::WriteProgramSegmentPrefix() {
  const auto at = [](uint16_t offset) { return FarAddr{kPspSegment, offset}; };
  WriteByte(at(psp::kExitCall), 0xCD);
  WriteByte(at(psp::kExitCall + 1), 0x20);
  WriteWord(at(psp::kMemoryTop), memory_end_);
  WriteWord(at(psp::kEnvironment), kEnvSegment);
  const size_t n = std::min(config_.command_tail.size(), psp::kTailMax);
  WriteByte(at(psp::kTailLength), static_cast<uint8_t>(n));
  for (size_t i = 0; i < n; ++i) {
    WriteByte(at(static_cast<uint16_t>(psp::kTail + i)), config_.command_tail[i]);
  }
  // The length byte leaves out this carriage return, and a tail of the full length has no room for
  // it.
  if (n < psp::kTailMax) WriteByte(at(static_cast<uint16_t>(psp::kTail + n)), 0x0D);
}

void Machine::StartClock() {
  // Set before the rest because ElapsedUs counts from it.
  start_us_ = devices_.clock->NowUs();
  last_present_us_ = start_us_;
  UpdateTicks();
  days_seen_ = MicrosecondsOfDay() / 86'400'000'000ull;
}

// A program that simply returns counts as exit code 0. The last Present shows the final screen for
// each of the four endings; an exception of another type passes through without it.
RunResult Machine::Run(const std::function<void(Bus&)>& program) {
  RunResult result;
  try {
    program(*this);
    result = RunResult{RunEnd::kExited, 0};
  } catch (const ProgramExit& e) {
    result = RunResult{RunEnd::kExited, e.exit_code};
  } catch (const InputExhausted&) {
    result = RunResult{RunEnd::kWaiting, 0};
  } catch (const TimeLimitReached&) {
    result = RunResult{RunEnd::kTimeLimit, 0};
  }
  Present();
  return result;
}

// A hook replaces the built-in service entirely. The vector table in memory is not consulted, so a
// vector set with function 25h changes nothing here.
void Machine::Int(uint8_t vector, Regs& regs) {
  if (hooks_[vector] != nullptr) {
    hooks_[vector]->OnInterrupt(regs);
    return;
  }
  switch (vector) {
    case 0x10:
      VideoService(regs);
      break;
    case 0x15:
      SystemService(regs);
      break;
    case 0x16:
      KeyboardService(regs);
      break;
    case 0x1A:
      TimeOfDayService(regs);
      break;
    case 0x21:
      DosService(regs);
      break;
    case 0x33:
      MouseService(regs);
      break;
    case 0x20:
      Exit(0);
    case 0x23:
      Exit(0);  // DOS's own Ctrl-C handler ends the program
    default:
      break;  // an IRET
  }
}

// Addresses wrap at one megabyte: FFFF:0010 gives 100000h, which the mask turns into 0.
uint8_t Machine::ReadByte(FarAddr at) {
  return memory_[((static_cast<uint32_t>(at.segment) << 4) + at.offset) & kAddressMask];
}

void Machine::WriteByte(FarAddr at, uint8_t value) {
  const uint32_t linear = ((static_cast<uint32_t>(at.segment) << 4) + at.offset) & kAddressMask;
  if (linear >= 0xF0000) return;  // the BIOS is read-only memory
  memory_[linear] = value;
}

uint16_t Machine::ReadWord(FarAddr at) {
  return static_cast<uint16_t>(ReadByte(at) | (ReadByte(at + 1) << 8));
}

void Machine::WriteWord(FarAddr at, uint16_t value) {
  WriteByte(at, static_cast<uint8_t>(value));
  WriteByte(at + 1, static_cast<uint8_t>(value >> 8));
}

// Passing nullptr brings the built-in service back; the returned handler lets a caller restore the
// earlier one.
InterruptHandler* Machine::HookVector(uint8_t vector, InterruptHandler* handler) {
  InterruptHandler* previous = hooks_[vector];
  hooks_[vector] = handler;
  return previous;
}

// Must be reached from within Run, which catches the exception.
void Machine::Exit(uint8_t exit_code) {
  throw ProgramExit{exit_code};
}

bool Machine::raw_mode(uint16_t handle) const {
  const DosHandles::Handle* open = handles_.Find(handle);
  return open != nullptr && (open->info & dos::kInfoRawMode) != 0;
}

}  // namespace pc::machine
