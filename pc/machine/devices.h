// The devices a machine is wired to. The same machine runs with scripted
// devices (tests, pcsim) or with real ones (a Linux terminal, ALSA, a printer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "pc/video.h"

namespace pc::machine {

// What the screen shows: the active adapter's memory and the cursor.
struct VideoView {
  uint8_t mode = 3;
  int rows = 25;
  int columns = 80;
  std::span<const uint8_t> cells;  // rows * columns cells, character then attribute
  int cursor_col = 0;              // 0-based
  int cursor_row = 0;              // 0-based
  uint8_t cursor_start = 6;        // scan lines as the BIOS keeps them
  uint8_t cursor_end = 7;
  bool cursor_visible = true;
};

// Whether an adapter shows a cursor of these scan lines: bit 5 of the start
// line turns it off, and so does a start below the end.
constexpr bool CursorShows(uint8_t start, uint8_t end) {
  return (start & video::kCursorOffBit) == 0 && (start & 0x1F) <= (end & 0x1F);
}

class Display {
 public:
  virtual ~Display() = default;
  // Called whenever the program waits (for a key, for time) and when it ends.
  virtual void Present(const VideoView& view) = 0;
  // A snapshot asked for by the input (a scripted {Snap}).
  virtual void Snapshot(const VideoView& /*view*/) {}
};

// The clock the machine's time runs on: virtual (advanced at once) or real.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowUs() = 0;
  // Lets `us` microseconds pass: a delay the program asked for.
  virtual void Sleep(uint64_t us) = 0;
  // The program is polling and nothing is there: let a little time pass.
  virtual void Idle(uint64_t us) = 0;
  // The calendar date and time at the machine's start.
  struct Calendar {
    int year = 2026;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
  };
  virtual Calendar StartCalendar() = 0;
};

enum class InputKind {
  kKey,           // a BIOS key word (scan code high, character low)
  kCtrlBreak,     // Ctrl-Break: the BIOS break interrupt
  kToggleCaps,    // Caps Lock pressed: flips the flag, stores no key
  kToggleNum,     // Num Lock
  kToggleScroll,  // Scroll Lock
  kMouseMove,     // the pointer moves by (dx, dy) text cells
  kMouseButton,   // a mouse button is clicked
  kSnapshot,      // record what the screen shows now
};

enum class MouseButton { kLeft, kRight };

struct InputEvent {
  InputKind kind = InputKind::kKey;
  uint16_t key_word = 0;
  int dx = 0;
  int dy = 0;
  MouseButton button = MouseButton::kLeft;
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  // The next event, if one is due now; does not wait.
  virtual std::optional<InputEvent> Poll(Clock& clock) = 0;
  // Waits (or lets virtual time pass) until an event is due and returns it;
  // nothing means no input will ever come again.
  virtual std::optional<InputEvent> Wait(Clock& clock) = 0;
  // True when no input will ever come again (and no announced pause is
  // still running).
  virtual bool Exhausted(Clock& clock) = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  // The speaker starts sounding `freq_hz` at `at_us`; 0 Hz is silence.
  virtual void Tone(uint64_t at_us, uint32_t freq_hz) = 0;
};

// The critical errors a printer reports, with their DOS critical-error codes.
enum class PrinterFault : uint8_t {
  kNone = 0xFF,
  kNotReady = 0x02,
  kOutOfPaper = 0x09,
  kWriteFault = 0x0A,
  kGeneralFailure = 0x0C,
};

class Printer {
 public:
  virtual ~Printer() = default;
  // Opening the device by name; 0 when it opens, else the DOS error code.
  virtual uint16_t Open() = 0;
  // Sends bytes; `accepted` is how many the device took before any fault.
  virtual PrinterFault Write(std::span<const uint8_t> bytes, size_t& accepted) = 0;
};

// The devices a machine is built with.
struct Devices {
  Display* display = nullptr;
  InputSource* input = nullptr;
  Speaker* speaker = nullptr;
  Printer* printer = nullptr;
  Clock* clock = nullptr;
};

}  // namespace pc::machine
