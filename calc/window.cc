// The calculator's picture: placement within its limits, the full drawing
// over the saved host screen, the key hints on row 25 and the reposition mode.
#include <array>
#include <string_view>

#include "calc/calc_state.h"
#include "calc/number_text.h"

namespace calc {
namespace {

constexpr int16_t kMaxX = 59;  // the outer frame's right edge reaches column 80
constexpr int16_t kMaxY = 6;   // its bottom edge reaches row 24
constexpr int kWidth = 22;
constexpr int kHeight = 19;
constexpr int kStatusRow = 25;

using runtime::colour::kBlack;
using runtime::colour::kRed;
using runtime::colour::kWhite;
using runtime::colour::kYellow;

// The key legend in code page 437, 17 cells a row.
constexpr std::array<std::string_view, 12> kLegend = {
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF \xDA\xC4\xC4\xC4\xBF",
    "\xB3 7  8  9 \xB3 \xB3 / \xB3",
    "\xB3 4  5  6 \xB3 \xB3 * \xB3",
    "\xB3 1  2  3 \xB3 \xB3 - \xB3",
    "\xB3    0  . \xB3 \xB3 + \xB3",
    "\xB3         \xB3 \xB3 = \xB3",
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9 \xC0\xC4\xC4\xC4\xD9",
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
    "\xB3 C Clear       \xB3",
    "\xB3 D Decimal Pl. \xB3",
    "\xB3 M Mem.  +-=R  \xB3",
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
};

constexpr std::string_view kStatusHint = "Press F5 to reposition Calculator.  Esc to Quit.";
// The arrows up, down, right and left, then the words.
constexpr std::string_view kRepositionHint =
    "\x18\x19\x1A\x1B to move Calculator. <Enter> to accept.";

}  // namespace

void Calculator::PlaceCalculator(int16_t column, int16_t row) {
  state_.CalcX = column;
  state_.CalcY = row;
  if (state_.CalcX > kMaxX) state_.CalcX = kMaxX;
  if (state_.CalcY > kMaxY) state_.CalcY = kMaxY;
  if (state_.CalcX < 1) state_.CalcX = 1;
  if (state_.CalcY < 1) state_.CalcY = 1;
  DrawCalculator();
}

void Calculator::DrawCalculator() {
  const int x = state_.CalcX;
  const int y = state_.CalcY;
  tk_.HideCursor();
  run_time_.SetColours(kWhite, kBlack);
  tk_.RecallScreen(kScreenSlot);
  // Clear through the run time's window, then give it back the whole screen
  // for the console output of the memory prompt.
  const runtime::RunTime::WindowCorners whole = run_time_.window();
  run_time_.Window(x, y, x + kWidth - 1, y + kHeight - 1);
  run_time_.ClrScr();
  run_time_.set_window(whole);
  tk_.DrawFrame(x, y, x + 21, y + 18, kWhite, kBlack, 2);
  tk_.DrawFrame(x + 2, y + 1, x + 18, y + 3, kWhite, kBlack, 1);
  for (size_t i = 0; i < kLegend.size(); ++i) {
    tk_.PutText(x + 2, y + 4 + static_cast<int>(i), kLegend[i]);
  }
  ShowCurrent();
  tk_.MoveCursor(x + 17, y + 2);
}

void Calculator::ShowStatusHint() {
  tk_.PutColouredText(1, kStatusRow, kYellow, kRed,
                      toolkit::Toolkit::CentreText(kStatusHint, 80, ' '));
}

void Calculator::RepositionCalculator() {
  const toolkit::LineText line = toolkit::Toolkit::CentreText(kRepositionHint, 80, ' ');
  uint8_t code = 0;
  do {
    tk_.PutColouredText(1, kStatusRow, kYellow, kRed, line);
    code = tk_.ReadKeyCode();
    switch (code) {
      case kKeyLeft:
        PlaceCalculator(static_cast<int16_t>(state_.CalcX - 1), state_.CalcY);
        break;
      case kKeyRight:
        PlaceCalculator(static_cast<int16_t>(state_.CalcX + 1), state_.CalcY);
        break;
      case kKeyUp:
        PlaceCalculator(state_.CalcX, static_cast<int16_t>(state_.CalcY - 1));
        break;
      case kKeyDown:
        PlaceCalculator(state_.CalcX, static_cast<int16_t>(state_.CalcY + 1));
        break;
      default:
        break;
    }
  } while (code != kKeyEnter);
  ShowStatusHint();
}

void Calculator::ShowCurrent() {
  state_.DisplayText.assign(FormatFixed(state_.Current, 15, state_.Decimals, 15).View());
  tk_.PutText(state_.CalcX + 3, state_.CalcY + 2, state_.DisplayText);
}

}  // namespace calc
