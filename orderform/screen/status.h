// The key wait with its optional status display: Insert, Caps Lock and Num
// Lock indicators at the right end of row 25, a 12-hour clock and, when the
// program runs as part of the host package (its path holds "VORNIK.EXE"),
// the date. Everything is written straight into video memory, and only what
// changed since the last pass is redrawn.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/run_time.h"

namespace orderform::screen {

// The file name whose presence in the program's own path selects the host layout.
inline constexpr std::string_view kHostProgramName = "VORNIK.EXE";

class StatusLine {
 public:
  explicit StatusLine(runtime::RunTime& run_time) : run_time_(run_time) {}

  // The module's start-up: picks the layout; draws nothing.
  void StatusInit();

  // Waits for a key and takes it out of the keyboard buffer: `Ch` its
  // character code (0 for an extended key), `Scan` its scan code. With
  // `NoStatus` zero the status display is refreshed on every pass of the
  // wait, at least once. Ctrl-Break is not recorded during the wait, and is
  // recorded again afterwards.
  void WaitKey(char& Ch, uint8_t& Scan, uint8_t NoStatus);

 private:
  // One cell as in video memory: character, then attribute.
  template <size_t N>
  using Cells = std::array<uint8_t, 2 * N>;

  void UpdateStatus();
  void InitIndicators();
  void SampleClockColour();
  void DrawClock();
  void DrawDate();

  uint8_t KeyboardFlags();
  // Block moves of whole cells between row 25 (from `column` on) and a cell array.
  void SaveRow25(std::span<uint8_t> cells, int column);
  // Puts the first `count` cells of `cells` on row 25 from `column` on.
  void PutRow25(std::span<const uint8_t> cells, int count, int column);

  runtime::RunTime& run_time_;

  uint8_t ClockCol = 70;
  uint8_t ClockRow = 2;
  uint8_t ClockFg = 7;
  uint8_t ClockBg = 0;
  bool ClockColourFixed = false;
  bool ShowDate = false;
  uint16_t LastSecond = 60;  // no second is 60: the first refresh draws
  uint16_t LastDay = 32;     // nor is any day 32

  uint16_t IndicatorAttr = 0x31;
  Cells<5> InsCells{};
  Cells<6> CapsCells{};
  Cells<5> NumCells{};
  Cells<5> SaveInsArea{};    // columns 67..71
  Cells<6> SaveCapsArea{};   // columns 71..76
  Cells<5> SaveCapsInner{};  // columns 72..76
  Cells<5> SaveNumArea{};    // columns 76..80
  Cells<4> SaveNumInner{};   // columns 77..80
  bool InsShown = false;
  bool CapsShown = false;
  bool NumShown = false;
  bool IndicatorsReady = false;
};

}  // namespace orderform::screen
