// The key loop, which dispatches on the key code, number entry on the
// screen, Clear, the display read-back and the error beep.
#include "calc/calc_state.h"

namespace calc {
namespace {

constexpr std::string_view kBlankDisplay = "               ";     // 15
// Spans the memory row from x + 2 to x + 20, which takes in both the label and the value beside
// it.
constexpr std::string_view kBlankMemory = "                   ";  // 19
constexpr std::string_view kPointStarter = "              0";     // 14 + "0"

uint8_t UpperCase(uint8_t code) {
  return code >= 'a' && code <= 'z' ? static_cast<uint8_t>(code - 'a' + 'A') : code;
}

}  // namespace

// Esc only sets QuitFlag, which is tested after the switch. The text attribute saved at the start
// is put back once the loop ends.
void Calculator::KeyLoop() {
  CalcState& s = state_;
  s.SavedAttr = run_time_.text_attr();
  s.QuitFlag = false;
  s.FreshEntry = true;
  s.EntryPending = false;
  s.MemShown = false;
  s.PendingOp = ' ';
  do {
    s.KeyCh = UpperCase(tk_.ReadKeyCode());
    switch (s.KeyCh) {
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
      case '.':
        DigitEntry();
        break;
      case '+':
      case '-':
        // A sign starts a number only if nothing is typed yet and PendingOp is not blank. After
        // Clear, which stores '!', the keys - and 5 enter -5; at start-up PendingOp is ' ', so -
        // goes to OperatorCommand.
        if (s.FreshEntry && s.PendingOp != ' ') {
          SignEntry();
        } else {
          OperatorCommand();
        }
        break;
      case '*':
      case '/':
        OperatorCommand();
        break;
      case '=':
      case kKeyEnter:
        EqualsCommand();
        break;
      case 'C':
        ClearCommand();
        break;
      case 'D':
        DecimalsCommand();
        break;
      case 'M':
        MemoryCommand();
        break;
      case kKeyF5:
        RepositionCalculator();
        break;
      case kKeyEsc:
        s.QuitFlag = true;
        break;
      default:
        ErrorBeep();
        break;
    }
  } while (!s.QuitFlag);
  tk_.NormalCursor();
  run_time_.set_text_attr(s.SavedAttr);
}

// The screen itself is the entry buffer: the text is read back, moved one cell left, and the key
// goes into the freed last cell.
void Calculator::DigitEntry() {
  CalcState& s = state_;
  const int x = s.CalcX;
  const int y = s.CalcY;
  s.EntryPending = true;
  if (s.FreshEntry) tk_.PutText(x + 3, y + 2, kBlankDisplay);
  s.FreshEntry = false;
  if (s.MemShown) {
    tk_.PutText(x + 2, y + 17, kBlankMemory);
    s.MemShown = false;
  }
  s.EntryText = ReadDisplay();
  // A leading point gets a zero: once the starter loses one blank below, its 0 lands on x + 16 and
  // the point on x + 17.
  if (s.KeyCh == '.' && s.EntryText.empty()) s.EntryText = kPointStarter;
  // With 12 on the display, 15 characters shrink to 14, which moves 12 to x + 15 and x + 16;
  // typing 3 then completes 123. In a full field the leftmost character is lost.
  s.EntryText.erase(0, 1);
  tk_.PutText(x + 3, y + 2, s.EntryText);
  const char key = static_cast<char>(s.KeyCh);
  tk_.PutText(x + 17, y + 2, std::string_view(&key, 1));
}

void Calculator::SignEntry() {
  CalcState& s = state_;
  tk_.PutText(s.CalcX + 3, s.CalcY + 2, kBlankDisplay);
  const char key = static_cast<char>(s.KeyCh);
  tk_.PutText(s.CalcX + 17, s.CalcY + 2, std::string_view(&key, 1));
  s.FreshEntry = false;
}

void Calculator::ClearCommand() {
  CalcState& s = state_;
  s.Current = CalcNumber{};
  s.Operand = CalcNumber{};
  s.PendingOp = '!';
  s.FreshEntry = true;
  tk_.PutText(s.CalcX + 3, s.CalcY + 2, kBlankDisplay);
}

DisplayTextType Calculator::ReadScreenText(int column, int row, int count) {
  // The cursor visits each cell hidden, and shows again if it was shown.
  const bool was_visible = tk_.ShowCursor(false);
  std::array<char, 80> cells{};
  int last = 0;
  for (int i = 1; i <= count && i <= static_cast<int>(cells.size()); ++i) {
    tk_.MoveCursor(column + i - 1, row);
    const uint8_t ch = tk_.CellAtCursor().ch;
    cells[static_cast<size_t>(i - 1)] = static_cast<char>(ch);
    // Positions count from 1, so last is also the length: trailing blanks go, leading ones stay,
    // and a blank field gives the empty text that DigitEntry tests for.
    if (ch != ' ') last = i;
  }
  if (was_visible) tk_.ShowCursor(true);
  return DisplayTextType(std::string_view(cells.data(), static_cast<size_t>(last)));
}

DisplayTextType Calculator::ReadDisplay() {
  return ReadScreenText(state_.CalcX + 3, state_.CalcY + 2, 15);
}

void Calculator::ErrorBeep() {
  run_time_.Sound(800);
  tk_.Delay(150);
  run_time_.Sound(600);
  tk_.Delay(100);
  run_time_.NoSound();
}

}  // namespace calc
