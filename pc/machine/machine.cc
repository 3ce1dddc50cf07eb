#include "pc/machine/machine.h"

#include <algorithm>
#include <cstring>

#include "pc/bios_data_area.h"
#include "pc/machine/stops.h"

namespace pc::machine {

Machine::Machine(const MachineConfig& config, const Devices& devices)
    : config_(config),
      devices_(devices),
      memory_(kAddressMask + 1),
      memory_end_(std::clamp(config.memory_end, static_cast<uint16_t>(kPspSegment + 0x10),
                             kMemoryEndLimit)),
      start_calendar_(devices.clock->StartCalendar()) {
  dos_next_free_ = std::min(kDosArenaFirst, memory_end_);
  // Every vector starts at an IRET in the BIOS segment.
  for (int v = 0; v < 256; ++v) {
    memory_[v * 4 + 0] = 0x53;
    memory_[v * 4 + 1] = 0xFF;
    memory_[v * 4 + 2] = 0x00;
    memory_[v * 4 + 3] = 0xF0;
  }
  memory_[0xFFF53] = 0xCF;

  // Keyboard.
  WriteByte(bda::At(bda::kKeyboardFlags), config.keyboard_flags);
  WriteWord(bda::At(bda::kBufferHead), bda::kBufferStart);
  WriteWord(bda::At(bda::kBufferTail), bda::kBufferStart);

  // Video: the mode at power-on, then the extra rows, the host's cells and cursor.
  SetMode(config.video_mode);
  const bool text = config.video_mode <= 3 || config.video_mode == 7;
  if (text && config.rows > 25 && config.rows <= 50) {
    WriteByte(bda::At(bda::kRowsMinusOne), static_cast<uint8_t>(config.rows - 1));
    WriteWord(bda::At(bda::kCharHeight), 8);
  }
  const uint32_t base = static_cast<uint32_t>(video_segment()) << 4;
  const size_t screen_bytes = std::min<size_t>(config.screen.size(), 0x8000);
  std::copy_n(config.screen.begin(), screen_bytes, memory_.begin() + base);
  SetCursor(0, static_cast<uint8_t>(std::clamp(config.cursor_col, 1, 80) - 1),
            static_cast<uint8_t>(std::clamp(config.cursor_row, 1, rows()) - 1));
  if (config.cursor_shape_given) {
    WriteByte(bda::At(bda::kCursorStartLine), config.cursor_start);
    WriteByte(bda::At(bda::kCursorEndLine), config.cursor_end);
  }

  // Mouse driver.
  mouse_.installed = config.mouse_installed;
  mouse_.x = 320;
  mouse_.y = rows() * 4;

  // Environment: one variable, then the program's own path (parameter 0).
  {
    uint32_t at = static_cast<uint32_t>(kEnvSegment) << 4;
    const char kVars[] = "PATH=C:\\";
    std::memcpy(&memory_[at], kVars, sizeof kVars);  // includes its zero
    at += sizeof kVars;
    memory_[at++] = 0;  // end of the variables
    memory_[at++] = 1;  // one string follows
    memory_[at++] = 0;
    const std::string& path = config.program_path;
    const size_t n = std::min<size_t>(path.size(), 0x3F0 - sizeof kVars);
    std::memcpy(&memory_[at], path.data(), n);
    memory_[at + n] = 0;
  }
  // Program segment prefix: INT 20h, the top of memory, the environment, the
  // command tail.
  {
    const uint32_t psp = static_cast<uint32_t>(kPspSegment) << 4;
    memory_[psp + 0] = 0xCD;
    memory_[psp + 1] = 0x20;
    memory_[psp + 2] = static_cast<uint8_t>(memory_end_);
    memory_[psp + 3] = static_cast<uint8_t>(memory_end_ >> 8);
    memory_[psp + 0x2C] = static_cast<uint8_t>(kEnvSegment);
    memory_[psp + 0x2D] = static_cast<uint8_t>(kEnvSegment >> 8);
    const size_t n = std::min<size_t>(config.command_tail.size(), 127);
    memory_[psp + 0x80] = static_cast<uint8_t>(n);
    std::copy_n(config.command_tail.begin(), n, memory_.begin() + psp + 0x81);
    if (n < 127) memory_[psp + 0x81 + n] = 0x0D;
  }

  handles_[0] = Handle{Handle::Kind::kConsole, 0x80D3};
  handles_[1] = Handle{Handle::Kind::kConsole, 0x80D3};
  handles_[2] = Handle{Handle::Kind::kConsole, 0x80D3};
  handles_[3] = Handle{Handle::Kind::kNul, 0x80C4};
  handles_[4] = Handle{Handle::Kind::kNul, 0x80C4};

  start_us_ = devices_.clock->NowUs();
  last_present_us_ = start_us_;
  UpdateTicks();
  days_seen_ = MicrosecondsOfDay() / 86'400'000'000ull;
}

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

InterruptHandler* Machine::HookVector(uint8_t vector, InterruptHandler* handler) {
  InterruptHandler* previous = hooks_[vector];
  hooks_[vector] = handler;
  return previous;
}

void Machine::Exit(uint8_t exit_code) {
  throw ProgramExit{exit_code};
}

bool Machine::raw_mode(uint16_t handle) const {
  return handle < handles_.size() && (handles_[handle].info & 0x20) != 0;
}

}  // namespace pc::machine
