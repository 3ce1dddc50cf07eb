// The memory register's prompt and the decimal-places prompt.
#include <optional>

#include "calc/calc_state.h"
#include "calc/number_text.h"

namespace calc {
namespace {

constexpr std::string_view kMemLabel = "Mem";
constexpr std::string_view kBlankMemory = "                   ";  // 19
constexpr std::string_view kDecimalsPrompt = "Decimal Places ?";
constexpr std::string_view kBlankPrompt = "                ";  // 16

uint8_t UpperCase(uint8_t code) {
  return code >= 'a' && code <= 'z' ? static_cast<uint8_t>(code - 'a' + 'A') : code;
}

// Unknown keys are filtered out here, so the final else in MemoryCommand can only mean R.
bool IsMemoryKey(uint8_t key) {
  return key == kKeyEnter || key == kKeyEsc || key == '+' || key == '-' || key == '=' ||
         key == 'C' || key == 'R';
}

}  // namespace

void Calculator::ShowMemoryValue() {
  tk_.MoveCursor(state_.CalcX + 6, state_.CalcY + 17);
  // Console output: whole, in the current attribute, wrapping at the edge.
  run_time_.Write(FormatFixed(state_.Memory, 14, 2, kNoCapacityLimit).View());
}

// TakeTypedNumber goes first because +, - and = work on Current. A refused key or sum beeps and
// waits for another key; Esc leaves the register as it was.
void Calculator::MemoryCommand() {
  CalcState& s = state_;
  TakeTypedNumber();
  tk_.PutText(s.CalcX + 2, s.CalcY + 17, kMemLabel);
  ShowMemoryValue();
  for (;;) {
    const uint8_t key = UpperCase(run_time_.ReadKey());
    if (!IsMemoryKey(key)) {
      ErrorBeep();
      continue;
    }
    if (key == kKeyEsc) {
      tk_.PutText(s.CalcX + 2, s.CalcY + 17, kBlankMemory);
      return;
    }
    if (key == '+' || key == '-') {
      // A sum that would not fit is refused like a key the prompt does not take.
      const std::optional<CalcNumber> sum =
          key == '+' ? Add(s.Memory, s.Current) : Subtract(s.Memory, s.Current);
      if (!sum) {
        ErrorBeep();
        continue;
      }
      s.Memory = *sum;
    } else if (key == '=' || key == kKeyEnter) {
      s.Memory = s.Current;
    } else if (key == 'C') {
      s.Memory = CalcNumber{};
    } else {  // 'R'
      // The display gets the chosen number of decimals, while the memory row is written with two.
      s.DisplayText.assign(FormatFixed(s.Memory, 15, s.Decimals, 15).View());
      tk_.PutText(s.CalcX + 3, s.CalcY + 2, s.DisplayText);
      s.Current = s.Memory;
    }
    break;
  }
  // The next digit starts a new number, and MemShown makes DigitEntry wipe the memory row at that
  // point.
  s.FreshEntry = true;
  ShowMemoryValue();
  s.MemShown = true;
}

void Calculator::DecimalsCommand() {
  CalcState& s = state_;
  tk_.PutText(s.CalcX + 2, s.CalcY + 16, kDecimalsPrompt);
  // The 16-character prompt ends at x + 17; one blank follows and the cursor waits at x + 19.
  tk_.MoveCursor(s.CalcX + 19, s.CalcY + 16);
  uint8_t key = 0;
  for (;;) {
    key = tk_.ReadKeyCode();
    if (key == kKeyEsc || (key >= '0' && key <= '9')) break;
    ErrorBeep();
  }
  if (key != kKeyEsc) {
    // The code '4' less '0' gives 4, so the count stays within 0 to 9, the range FormatFixed
    // takes. Esc skips this and keeps the old count.
    s.Decimals = static_cast<int16_t>(key - '0');
    ShowCurrent();
  }
  tk_.PutText(s.CalcX + 2, s.CalcY + 16, kBlankPrompt);
}

}  // namespace calc
