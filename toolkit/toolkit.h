// The window toolkit: screen slots, direct text output, frames, centred
// texts, the key and mouse wait, the cursor and a millisecond delay. One
// Toolkit belongs to one run of a program and stands on its run time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/keys.h"
#include "pc/video.h"
#include "runtime/fixed_text.h"
#include "runtime/run_time.h"

namespace toolkit {

// A line of text as the toolkit hands it out.
using LineText = runtime::FixedText<255>;

// Error numbers the toolkit records; it shows none of them.
inline constexpr int kErrorNone = 0;
inline constexpr int kErrorBadSlot = 1;
inline constexpr int kErrorNoMemory = 2;

inline constexpr int kSlotCount = 12;
inline constexpr int kColumns = 80;
inline constexpr int kBytesPerRow = kColumns * 2;

// The code ReadKeyCode gives for an extended key (one without a character)
// with scan code `scan`: 128 + the scan code for most, the scan code + 6 for
// those from 128 on; 0 for a key it passes over.
constexpr uint8_t ExtendedKeyCode(uint8_t scan) {
  const bool offset = (scan >= 15 && scan <= 25) || (scan >= 30 && scan <= 38) ||
                      (scan >= 44 && scan <= 50) || (scan >= 59 && scan <= 68) ||
                      (scan >= 71 && scan <= 73) || scan == 75 || scan == 77 ||
                      (scan >= 79 && scan <= 127);
  if (offset) return static_cast<uint8_t>(128 + scan);
  if (scan >= 128 && scan <= 140) return static_cast<uint8_t>(scan + 6);
  return 0;
}

// The keys the keyboard knows by name, and the code ReadKeyCode gives for
// each: its character when it has one, else its extended key's code.
using Key = pc::keys::Named;
constexpr uint8_t KeyCodeOf(Key key) {
  const uint16_t word = pc::keys::WordOf(key);
  const auto ch = static_cast<uint8_t>(word & 0xFF);
  return ch != 0 ? ch : ExtendedKeyCode(static_cast<uint8_t>(word >> 8));
}

// Key codes ReadKeyCode gives for the mouse.
inline constexpr uint8_t kMouseUp = 128;
inline constexpr uint8_t kMouseDown = 129;
inline constexpr uint8_t kMouseLeft = 130;
inline constexpr uint8_t kMouseRight = 131;
inline constexpr uint8_t kMouseRightButton = 132;
inline constexpr uint8_t kMouseLeftButton = 133;

class Toolkit {
 public:
  explicit Toolkit(runtime::RunTime& run_time) : run_time_(run_time) {}
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // Start-up, once, after the run time has started: adapter, mouse driver,
  // delay, twelve empty slots, the screen's rows.
  void Start();

  // --- Saved screens (slots 1 to 12) ---------------------------------------
  void StoreScreen(int slot);
  void RecallScreen(int slot);
  void FreeScreen(int slot);
  bool SlotFilled(int slot) const;

  // --- Text output straight into video memory (1-based column and row) -----
  void PutText(int column, int row, std::string_view text);
  void PutColouredText(int column, int row, int foreground, int background, std::string_view text);
  // Style 1 single-line, style 2 double-line box characters.
  void DrawFrame(int left, int top, int right, int bottom, int foreground, int background,
                 int style);
  static LineText CentreText(std::string_view text, int width, char fill);

  // --- Keys and mouse --------------------------------------------------------
  uint8_t ReadKeyCode();

  // --- Cursor ------------------------------------------------------------------
  void HideCursor();
  void NormalCursor();
  void MoveCursor(int column, int row);
  // Where the cursor is, 1-based.
  struct CursorPlace {
    int column = 1;
    int row = 1;
  };
  CursorPlace CursorPosition();
  // Shows or hides the cursor with its scan lines kept (the off bit of the
  // start line); whether it was shown before.
  bool ShowCursor(bool shown);
  // The character and attribute of the cell under the cursor, as the BIOS reads it.
  struct Cell {
    uint8_t ch = 0;
    uint8_t attr = 0;
  };
  Cell CellAtCursor();

  // --- Time ----------------------------------------------------------------------
  void Delay(uint32_t delay_ms);

  // --- What start-up found -------------------------------------------------------
  uint16_t video_segment() const { return video_segment_; }
  bool monochrome() const { return video_segment_ == pc::video::kMonoSegment; }
  bool mouse_present() const { return mouse_present_; }
  bool waits_for_retrace() const { return waits_for_retrace_; }
  int screen_rows() const { return screen_rows_; }
  int error() const { return error_; }

 private:
  struct Slot {
    std::byte* cells = nullptr;  // rows x 160 bytes from the heap, or none
    size_t bytes = 0;
    uint8_t cursor_col = 0;  // 0-based
    uint8_t cursor_row = 0;
    uint8_t cursor_start = 0;  // low four bits
    uint8_t cursor_end = 0;
    bool cursor_off = false;  // the start line had the off bit
  };

  // One cell of video memory, waiting for the retrace first where the
  // adapter would show snow otherwise. `cell` counts from the screen's top left.
  uint16_t ReadCell(int cell);
  void WriteCell(int cell, uint16_t value);
  void WriteChar(int cell, uint8_t ch);
  void WaitForRetrace();
  int LastCell() const { return screen_rows_ * kColumns; }

  // A key through the run time's plain read, as a key code; false for an
  // extended key the toolkit passes over.
  bool KeyCodeOfNextKey(uint8_t& code);

  runtime::RunTime& run_time_;
  std::array<Slot, kSlotCount> slots_{};
  uint16_t video_segment_ = pc::video::kColourSegment;
  bool mouse_present_ = false;
  bool waits_for_retrace_ = false;
  int screen_rows_ = 25;
  int error_ = kErrorNone;
};

}  // namespace toolkit
