// The simulated PC: memory, BIOS, mouse driver, DOS and the speaker ports,
// behind the program seam. One Machine is one run of one program.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "pc/bus.h"
#include "pc/machine/devices.h"
#include "pc/machine/dos_handles.h"
#include "pc/machine/dos_memory.h"
#include "pc/machine/mouse_driver.h"
#include "pc/machine/zeroed_memory.h"

namespace pc::machine {

struct MachineConfig {
  uint8_t video_mode = 3;  // mode at power-on: 3 colour text, 7 monochrome, others graphics
  int rows = 25;           // text rows (more than 25 as on an EGA/VGA in 43/50-line text)
  // Cursor at start, 1-based, and its shape in scan lines.
  int cursor_col = 1;
  int cursor_row = 1;
  uint8_t cursor_start = 6;
  uint8_t cursor_end = 7;
  bool cursor_shape_given = false;  // otherwise the adapter's normal shape
  uint8_t keyboard_flags = 0;       // the flag byte at 0040:0017
  bool mouse_installed = false;
  std::vector<uint8_t> screen;        // initial cells (character, attribute), 160 bytes a row
  std::vector<uint8_t> command_tail;  // the bytes after the program name, at most 127
  std::string program_path = "C:\\PROGRAM.EXE";  // parameter 0
  // Where the memory DOS manages ends, as a segment: the program segment
  // prefix's top-of-memory word. A program resized with function 4Ah owns
  // memory from its PSP up to its block's end; function 48h hands out what
  // lies above, up to here. Conventional memory by default.
  uint16_t memory_end = 0x9FFF;
  // A run stops once the program has run this long of its own: the time it
  // spends waiting for input that is on its way (a script's pause, a person
  // thinking) does not count.
  uint64_t max_us = 600'000'000;
  // A bound on the waiting too, for runners that must end soon whatever
  // the input (a fuzzer's); none by default.
  uint64_t max_waiting_us = UINT64_MAX;
};

enum class RunEnd {
  kExited,     // the program ended with an exit code
  kWaiting,    // the program waits for input that will never come
  kTimeLimit,  // the run went past the time bound
};

struct RunResult {
  RunEnd end = RunEnd::kExited;
  uint8_t exit_code = 0;
};

class Machine final : public Bus {
 public:
  Machine(const MachineConfig& config, const Devices& devices);

  // Runs a program on the machine until it ends, waits for ever or overruns.
  RunResult Run(const std::function<void(Bus&)>& program);

  // The seam.
  void Int(uint8_t vector, Regs& regs) override;
  uint8_t ReadByte(FarAddr at) override;
  void WriteByte(FarAddr at, uint8_t value) override;
  uint16_t ReadWord(FarAddr at) override;
  void WriteWord(FarAddr at, uint16_t value) override;
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  InterruptHandler* HookVector(uint8_t vector, InterruptHandler* handler) override;
  [[noreturn]] void Exit(uint8_t exit_code) override;

  // Inspection, for runners and tests.
  VideoView View() const;
  uint8_t video_mode() const;
  int rows() const;
  uint16_t video_segment() const;
  uint8_t Peek(uint32_t linear) const { return memory_[linear & kAddressMask]; }
  void Poke(uint32_t linear, uint8_t value) { memory_[linear & kAddressMask] = value; }
  // The whole megabyte, for a CPU emulator that runs real code on this machine.
  std::span<uint8_t> memory() { return memory_; }
  const std::string& console() const { return console_; }
  uint64_t NowUs() const { return devices_.clock->NowUs(); }
  uint64_t ElapsedUs() const { return devices_.clock->NowUs() - start_us_; }
  // The part of it the program spent running: all but its waits for input.
  uint64_t RunningUs() const { return ElapsedUs() - waited_us_; }
  bool raw_mode(uint16_t handle) const;

  // Input as the keyboard hardware would deliver it (tests inject with these).
  void Deliver(const InputEvent& event);
  // Input events delivered so far: a runner can tell a program that takes
  // input from one that spins.
  uint64_t inputs_delivered() const { return inputs_delivered_; }

  static constexpr uint32_t kAddressMask = 0xFFFFF;
  static constexpr uint16_t kEnvSegment = 0x0060;
  static constexpr uint16_t kPspSegment = 0x00A0;
  // Function 48h hands out memory from here until a program resizes its own
  // block (a native program, which lives outside this memory, never does).
  static constexpr uint16_t kDosArenaFirst = 0x1000;
  static constexpr uint16_t kMemoryEndLimit = 0x9FFF;  // video memory starts at A000h

 private:
  // Interrupt services, one file each.
  void VideoService(Regs& regs);      // int 10h
  void TimeOfDayService(Regs& regs);  // int 1Ah
  void SystemService(Regs& regs);     // int 15h
  void KeyboardService(Regs& regs);   // int 16h
  void MouseService(Regs& regs);      // int 33h
  void DosService(Regs& regs);        // int 21h

  // Power-on, in its parts.
  void InstallVectors();
  void ResetKeyboard();
  void ResetVideo();
  void WriteEnvironment();
  void WriteProgramSegmentPrefix();
  void StartClock();

  // Video helpers.
  void SetMode(uint8_t mode);
  uint8_t CursorCol(uint8_t page = 0) const;
  uint8_t CursorRow(uint8_t page = 0) const;
  void SetCursor(uint8_t page, uint8_t col, uint8_t row);
  uint32_t CellLinear(int col, int row) const;  // 0-based
  void Scroll(int lines, bool up, uint8_t attr, int top, int left, int bottom, int right);
  void Teletype(uint8_t ch);

  // Keyboard helpers.
  bool BufferEmpty() const;
  bool BufferPush(uint16_t key_word);
  uint16_t BufferPeek() const;
  uint16_t BufferPop();
  void PollInput();     // the program looks for input without waiting
  void WaitForInput();  // the program blocks until input arrives
  bool TakeCtrlC();     // DOS's check for a pending break

  uint16_t ReadWordConst(uint16_t bda_offset) const;

  // Time.
  uint64_t MicrosecondsOfDay() const;
  void Advance(uint64_t us, bool idle);
  void CheckTimeBound() const;
  void UpdateTicks();
  void Present();

  // Timer and speaker.
  void UpdateSpeaker();
  void LatchChannel0();

  // DOS, a function group each.
  void DosCharacterFunction(Regs& regs);  // 02h, 06h, 09h, 0Bh
  void DosVectorFunction(Regs& regs);     // 25h, 35h
  void DosClockFunction(Regs& regs);      // 2Ah, 2Ch
  void DosOpen(Regs& regs);               // 3Ch, 3Dh
  void DosHandleFunction(Regs& regs);     // 3Eh, 40h, 44h
  void DosMemoryFunction(Regs& regs);     // 48h, 49h, 4Ah
  void DosWrite(Regs& regs, DosHandles::Handle& handle);
  // The bytes to the printer, its faults through interrupt 24h; false when the write failed.
  bool PrintBytes(std::span<const uint8_t> bytes);
  void ConsoleOut(uint8_t ch);
  bool CheckBreak();  // DOS raises Ctrl-C when a break is pending

  MachineConfig config_;
  Devices devices_;
  ZeroedMemory memory_;
  uint16_t memory_end_;  // config.memory_end, kept to what the machine can have
  std::array<InterruptHandler*, 256> hooks_{};
  uint64_t start_us_ = 0;
  uint64_t waited_us_ = 0;  // waiting for input: polls that found none, blocking reads
  Clock::Calendar start_calendar_;
  uint64_t days_seen_ = 0;
  uint64_t last_present_us_ = 0;
  std::string console_;
  uint64_t inputs_delivered_ = 0;
  int empty_polls_ = 0;  // polls of the keyboard in a row that found nothing

  MouseDriver mouse_;

  // The timer's channels 0 and 2, the speaker gate and the status ports.
  struct Ports {
    uint16_t pit2_divisor = 0;
    bool pit2_low_next = true;
    uint8_t pit2_pending_low = 0;
    bool pit0_latched = false;
    uint16_t pit0_latch = 0;
    bool pit0_low_next = true;
    uint8_t port61 = 0;
    uint32_t sounding_hz = 0;
    uint8_t status_toggle = 0;
    uint8_t refresh_toggle = 0;
  } ports_;

  // DOS.
  DosHandles handles_;
  DosMemory dos_memory_;
  bool dos_break_pending_ = false;
};

}  // namespace pc::machine
