// The calculator's one state record and the run that owns it.
#pragma once

#include <cstdint>
#include <string_view>

#include "calc/calc_number.h"
#include "runtime/fixed_text.h"
#include "runtime/run_time.h"
#include "toolkit/toolkit.h"

namespace calc {

using DisplayTextType = runtime::FixedText<15>;

// Home position of the calculator's top-left corner.
inline constexpr int16_t kHomeX = 28;
inline constexpr int16_t kHomeY = 5;
// The saved host screen.
inline constexpr int kScreenSlot = 12;

// Key codes the calculator reacts to.
inline constexpr uint8_t kKeyEnter = toolkit::KeyCodeOf(toolkit::Key::kEnter);
inline constexpr uint8_t kKeyEsc = toolkit::KeyCodeOf(toolkit::Key::kEsc);
inline constexpr uint8_t kKeyF5 = toolkit::KeyCodeOf(toolkit::Key::kF5);
inline constexpr uint8_t kKeyUp = toolkit::KeyCodeOf(toolkit::Key::kUp);
inline constexpr uint8_t kKeyLeft = toolkit::KeyCodeOf(toolkit::Key::kLeft);
inline constexpr uint8_t kKeyRight = toolkit::KeyCodeOf(toolkit::Key::kRight);
inline constexpr uint8_t kKeyDown = toolkit::KeyCodeOf(toolkit::Key::kDown);

struct CalcState {
  int16_t CalcX = kHomeX;  // the outer frame's top-left corner, 1..59
  int16_t CalcY = kHomeY;  // 1..6
  CalcNumber Current{};
  CalcNumber Operand{};
  CalcNumber Memory{};
  int16_t Decimals = 2;
  DisplayTextType DisplayText;
  char PendingOp = ' ';  // ' ' none, '+', '-', '*', '/', '!' after Clear
  uint8_t KeyCh = 0;
  DisplayTextType EntryText;
  bool MemShown = false;
  bool FreshEntry = true;
  bool EntryPending = false;
  bool QuitFlag = false;
  uint8_t SavedAttr = 0x0F;
};

// One run of the calculator: its state, the toolkit it draws with, and the
// steps of its key loop.
class Calculator {
 public:
  Calculator(runtime::RunTime& run_time, toolkit::Toolkit& tk) : run_time_(run_time), tk_(tk) {}

  // Window: placement, drawing, hints, reposition mode.
  void PlaceCalculator(int16_t column, int16_t row);
  void DrawCalculator();
  void ShowStatusHint();
  void RepositionCalculator();

  // Key loop and number entry.
  void KeyLoop();
  void DigitEntry();
  void SignEntry();
  void ClearCommand();
  DisplayTextType ReadScreenText(int column, int row, int count);
  void ErrorBeep();

  // Arithmetic. Evaluate gives false when it refused the key because the
  // result would not fit in a CalcNumber; nothing has changed then.
  void OperatorCommand();
  void EqualsCommand();
  bool Evaluate();
  void TakeTypedNumber();

  // The two prompts.
  void MemoryCommand();
  void DecimalsCommand();

  CalcState& state() { return state_; }

 private:
  // Current formatted into DisplayText and written into the display.
  void ShowCurrent();
  void ShowMemoryValue();
  // The value a typed number in the display stands for, or Current.
  CalcNumber TypedOrCurrent();
  DisplayTextType ReadDisplay();

  runtime::RunTime& run_time_;
  toolkit::Toolkit& tk_;
  CalcState state_;
};

}  // namespace calc
