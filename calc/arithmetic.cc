// Chained arithmetic without precedence: the operator and equals keys, the
// pending operation and the typed number taken from the display.
#include <optional>

#include "calc/calc_state.h"
#include "calc/number_text.h"

namespace calc {
namespace {

// The pending operation applied to its two operands; nothing when the
// result would not fit. A division by zero leaves the right operand (zero).
std::optional<CalcNumber> Apply(char op, CalcNumber left, CalcNumber right) {
  switch (op) {
    case '+':
      return Add(left, right);
    case '-':
      return Subtract(left, right);
    case '*':
      return Multiply(left, right);
    case '/':
      if (IsZero(right)) return right;
      return Divide(left, right);
    default:
      return right;
  }
}

}  // namespace

CalcNumber Calculator::TypedOrCurrent() {
  if (!state_.EntryPending) return state_.Current;
  return ParseNumber(ReadDisplay().view());
}

void Calculator::TakeTypedNumber() {
  if (!state_.EntryPending) return;
  state_.Current = ParseNumber(ReadDisplay().view());
  state_.EntryPending = false;
}

bool Calculator::Evaluate() {
  CalcState& s = state_;
  // The reading back moves the cursor; a refused key puts it back.
  const toolkit::Toolkit::CursorPlace cursor = tk_.CursorPosition();
  const std::optional<CalcNumber> result = Apply(s.PendingOp, s.Operand, TypedOrCurrent());
  if (!result) {
    tk_.MoveCursor(cursor.column, cursor.row);
    ErrorBeep();
    return false;
  }
  s.EntryPending = false;
  s.Current = *result;
  ShowCurrent();
  s.FreshEntry = true;
  return true;
}

void Calculator::OperatorCommand() {
  CalcState& s = state_;
  if (!Evaluate()) return;
  s.Operand = s.Current;
  s.PendingOp = static_cast<char>(s.KeyCh);
  tk_.PutText(s.CalcX + 20, s.CalcY + 2, std::string_view(&s.PendingOp, 1));
}

void Calculator::EqualsCommand() {
  CalcState& s = state_;
  if (!Evaluate()) return;
  s.PendingOp = ' ';
  tk_.PutText(s.CalcX + 20, s.CalcY + 2, "=");
}

}  // namespace calc
