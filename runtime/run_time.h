// The language run time both programs are written against: start-up and end,
// the error report, Ctrl-Break and critical errors, the text screen with its
// window and attribute, keys, sound and delays, the heap and the parameters.
// One RunTime is one run of one program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/bus.h"
#include "pc/dos.h"
#include "pc/palette.h"
#include "pc/video.h"
#include "runtime/fixed_text.h"
#include "runtime/heap.h"

namespace runtime {

// A parameter or path: DOS keeps at most 127 characters of a command tail.
using ParamText = FixedText<127>;

// The colour numbers, for SetColours and the attributes built from them.
namespace colour = pc::colour;

// Run-time error numbers.
inline constexpr uint16_t kErrorDivisionByZero = 200;
inline constexpr uint16_t kErrorHeapOverflow = 203;
inline constexpr uint8_t kExitBreak = 255;

class RunTime {
 public:
  RunTime(pc::Bus& bus, std::span<std::byte> heap_arena);
  RunTime(const RunTime&) = delete;
  RunTime& operator=(const RunTime&) = delete;
  ~RunTime();

  // Start-up: takes over the divide-error, Ctrl-Break, Ctrl-C and critical-error
  // vectors, makes sure the display is in an 80-column text mode (2, 3 or 7;
  // 40-column mode 0 becomes 2 and 1 becomes 3, a graphics mode 3), takes the normal attribute from
  // the cell under the cursor, sets the text window to the whole screen and prepares the delay.
  void Start();

  pc::Bus& bus() { return bus_; }

  // Ending: the vectors are put back, then DOS ends the program.
  [[noreturn]] void Halt(uint8_t exit_code);
  // "Runtime error NNN at SSSS:OOOO." on standard output, then Halt(code).
  [[noreturn]] void RunError(uint16_t code, pc::FarAddr place);

  // --- Text screen ---------------------------------------------------------
  uint16_t video_segment() const { return video_segment_; }  // B000h or B800h
  int screen_rows() const { return screen_rows_; }
  uint8_t normal_attr() const { return normal_attr_; }
  uint8_t text_attr() const { return text_attr_; }
  void set_text_attr(uint8_t attr) { text_attr_ = attr; }
  void SetColours(uint8_t foreground, uint8_t background) {
    text_attr_ = static_cast<uint8_t>(foreground + 16 * background);
  }
  // The text window's corners as words: low byte column - 1, high byte row - 1.
  struct WindowCorners {
    uint16_t top_left = 0;
    uint16_t bottom_right = 0;
  };
  WindowCorners window() const { return window_; }
  // Writes the corner words as they are; the cursor does not move.
  void set_window(WindowCorners corners) { window_ = corners; }
  // Sets the window from absolute 1-based corners and puts the cursor in its
  // top-left cell; corners off the screen or crossed are ignored.
  void Window(int left, int top, int right, int bottom);
  // The cursor relative to the window, 1-based.
  int WhereX();
  int WhereY();
  void GotoXY(int x, int y);
  // Blanks the window in the current attribute, cursor to its top-left cell.
  void ClrScr();
  // Console text output at the cursor in the current attribute: CR, LF and
  // backspace move the cursor, every other byte is shown; the text wraps at
  // the window's right edge and scrolls it at the bottom.
  void Write(std::string_view text);

  // --- Keys ----------------------------------------------------------------
  bool KeyPressed();
  // An extended key comes as 0, then its scan code on the next call.
  uint8_t ReadKey();
  // Whether Ctrl-Break is recorded (on after start-up). A recorded break ends
  // the program at the next key test or read: "^C", a line break, exit 255.
  void SetBreakRecording(bool on) { break_recording_ = on; }
  bool break_recording() const { return break_recording_; }

  // --- Sound and time ------------------------------------------------------
  void Sound(uint32_t freq_hz);
  void NoSound();
  void Delay(uint32_t delay_ms);

  // --- Heap ----------------------------------------------------------------
  Heap& heap() { return heap_; }
  // A heap block, or the out-of-memory report naming `place`.
  std::byte* AllocateOrFail(size_t bytes, pc::FarAddr place);

  // --- Parameters ----------------------------------------------------------
  // Parameters are the runs of characters above 32 in the command tail.
  int ParamCount();
  // Parameter 0 is the program's own full path; past the last one, empty.
  ParamText ParamStr(int index);

  // --- DOS -----------------------------------------------------------------
  // Interrupt 21h through the run time: a critical error during the call is
  // answered "fail" without asking anyone, and the call returns carry set with
  // 150 + the critical-error code (FFFFh for functions below 39h).
  void DosCall(pc::Regs& regs);
  // The typed DOS calls of pc/dos.h through DosCall: pc::dos::Create(run_time.dos(), ...).
  pc::dos::Gate dos() {
    return pc::dos::Gate(this, [](void* run_time, pc::Regs& regs) {
      static_cast<RunTime*>(run_time)->DosCall(regs);
    });
  }

 private:
  struct Handler final : pc::InterruptHandler {
    enum class Kind { kDivide, kBreak, kCtrlC, kCritical } kind = Kind::kBreak;
    RunTime* run_time = nullptr;
    void OnInterrupt(pc::Regs& regs) override;
  };
  struct Hook {
    uint8_t vector = 0;
    Handler handler;
    pc::InterruptHandler* previous = nullptr;
    bool installed = false;
  };

  void ActOnBreak();
  void RestoreVectors();
  void CursorFromBios(int& col, int& row);  // 0-based, absolute

  pc::Bus& bus_;
  Heap heap_;
  std::array<Hook, 4> hooks_{};
  bool break_recording_ = true;
  bool break_recorded_ = false;
  int critical_error_ = -1;  // the last critical-error code, -1 for none
  uint16_t video_segment_ = pc::video::kColourSegment;
  int screen_rows_ = 25;
  uint8_t normal_attr_ = 0x07;
  uint8_t text_attr_ = 0x07;
  WindowCorners window_{0x0000, 0x184F};
  uint8_t pending_scan_ = 0;
  bool scan_pending_ = false;
};

}  // namespace runtime
