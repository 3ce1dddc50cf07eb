/*
 * Waits for a key and, if asked, refreshes a status display on each pass until one comes. The
 * first refresh saves the row 25 cells that the indicators will cover; later ones compare the BIOS
 * keyboard flags with what is shown and put up either a label or the saved cells. Clock and date
 * are redrawn only when the second or the day differs from the last one drawn. StatusInit must run
 * first, as it picks the layout and resets this state.
 */
#include "orderform/screen/status.h"

#include <string_view>

#include "orderform/screen/video.h"
#include "pc/bios.h"
#include "pc/bios_data_area.h"
#include "pc/dos.h"
#include "pc/video.h"
#include "runtime/fixed_text.h"

namespace orderform::screen {
namespace {

// Indicator columns on row 25; Ins and Caps share column 71, Caps and Num 76.
constexpr int kInsColumn = 67;
constexpr int kCapsColumn = 71;
// The inner columns start one cell further right. They serve to restore an area whose first cell
// still belongs to a shown left neighbour.
constexpr int kCapsInnerColumn = 72;
constexpr int kNumColumn = 76;
constexpr int kNumInnerColumn = 77;
constexpr int kDateColumn = 3;
constexpr int kDateRow = 24;

// Interleaves characters and attribute as video memory holds them. It reads N characters
// unchecked, so the text must have at least N.
template <size_t N>
void BuildCells(std::array<uint8_t, 2 * N>& cells, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < N; ++i) {
    cells[2 * i] = static_cast<uint8_t>(text[i]);
    cells[2 * i + 1] = attr;
  }
}

// Appends the last two decimal digits with a leading zero: 7 gives "07".
void AppendTwoDigits(runtime::FixedText<10>& text, int value) {
  text.push_back(static_cast<char>('0' + value / 10 % 10));
  text.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

void StatusLine::StatusInit() {
  LastSecond = 60;
  LastDay = 32;
  if (run_time_.ParamStr(0).view().find(kHostProgramName) != std::string_view::npos) {
    ClockFg = 14;
    ClockBg = 1;
    ClockRow = 24;
    ClockCol = 71;
    ShowDate = true;
    // Keeps the refresh from replacing these colours with sampled ones.
    ClockColourFixed = true;
  } else {
    ClockCol = 70;
    ClockRow = 2;
    ShowDate = false;
    ClockColourFixed = false;
  }
  // Makes the next refresh save row 25 afresh, as its contents may have changed.
  IndicatorsReady = false;
}

void StatusLine::WaitKey(char& Ch, uint8_t& Scan, uint8_t NoStatus) {
  run_time_.SetBreakRecording(false);
  do {
    if (NoStatus == 0) UpdateStatus();
  } while (!run_time_.KeyPressed());
  run_time_.SetBreakRecording(true);
  const pc::bios::Key key = pc::bios::ReadKey(run_time_.bus());
  Ch = static_cast<char>(key.ch);
  Scan = key.scan;
}

uint8_t StatusLine::KeyboardFlags() {
  return run_time_.bus().ReadByte(pc::bda::At(pc::bda::kKeyboardFlags));
}

void StatusLine::SaveRow25(std::span<uint8_t> cells, int column) {
  pc::Bus& bus = run_time_.bus();
  const pc::FarAddr from{VideoSeg(bus), CellOffset(column, kScreenRows)};
  for (size_t i = 0; i < cells.size(); ++i) {
    cells[i] = bus.ReadByte(from + static_cast<uint16_t>(i));
  }
}

// The count may be smaller than the array, which leaves the cells further right as they are; the
// array must hold at least 2 * count bytes.
void StatusLine::PutRow25(std::span<const uint8_t> cells, int count, int column) {
  pc::Bus& bus = run_time_.bus();
  const pc::FarAddr to{VideoSeg(bus), CellOffset(column, kScreenRows)};
  for (int i = 0; i < 2 * count; ++i) bus.WriteByte(to + static_cast<uint16_t>(i), cells[i]);
}

void StatusLine::UpdateStatus() {
  if (!IndicatorsReady) InitIndicators();
  if (!ClockColourFixed) SampleClockColour();

  // Each release gives back only the cells no shown neighbour still uses.
  const bool insert = (KeyboardFlags() & pc::bda::kInsertActive) != 0;
  if (insert && !InsShown) {
    InsShown = true;
    PutRow25(InsCells, 5, kInsColumn);
  } else if (!insert && InsShown) {
    InsShown = false;
    // Column 71 is the last cell of this area and the first of Caps, so with Caps shown only 67 to
    // 70 go back.
    PutRow25(SaveInsArea, CapsShown ? 4 : 5, kInsColumn);
  }

  const bool caps = (KeyboardFlags() & pc::bda::kCapsLockActive) != 0;
  if (caps && !CapsShown) {
    CapsShown = true;
    PutRow25(CapsCells, 6, kCapsColumn);
  } else if (!caps && CapsShown) {
    CapsShown = false;
    if (InsShown) {
      // With Ins and Num both shown, only columns 72 to 75 are free: 71 stays with Ins and 76 with
      // Num.
      PutRow25(SaveCapsInner, NumShown ? 4 : 5, kCapsInnerColumn);
    } else {
      PutRow25(SaveCapsArea, NumShown ? 5 : 6, kCapsColumn);
    }
  }

  const bool num = (KeyboardFlags() & pc::bda::kNumLockActive) != 0;
  if (num && !NumShown) {
    NumShown = true;
    PutRow25(NumCells, 5, kNumColumn);
  } else if (!num && NumShown) {
    NumShown = false;
    if (CapsShown) {
      PutRow25(SaveNumInner, 4, kNumInnerColumn);
    } else {
      PutRow25(SaveNumArea, 5, kNumColumn);
    }
  }

  DrawClock();
  if (ShowDate) DrawDate();
}

void StatusLine::InitIndicators() {
  // All areas are saved before any label is drawn; they overlap, so a later save would otherwise
  // pick up a label's cell.
  SaveRow25(SaveInsArea, kInsColumn);
  SaveRow25(SaveCapsArea, kCapsColumn);
  SaveRow25(SaveCapsInner, kCapsInnerColumn);
  SaveRow25(SaveNumArea, kNumColumn);
  SaveRow25(SaveNumInner, kNumInnerColumn);

  IndicatorAttr = VideoSeg(run_time_.bus()) == pc::video::kColourSegment ? 0x31 : 0x70;
  const auto attr = static_cast<uint8_t>(IndicatorAttr);
  // The labels begin and end with a blank in one common attribute, so a shared cell looks the same
  // whichever label wrote it last.
  BuildCells<5>(InsCells, " Ins ", attr);
  BuildCells<5>(NumCells, " Num ", attr);
  BuildCells<6>(CapsCells, " Caps ", attr);

  InsShown = (KeyboardFlags() & pc::bda::kInsertActive) != 0;
  if (InsShown) PutRow25(InsCells, 5, kInsColumn);
  NumShown = (KeyboardFlags() & pc::bda::kNumLockActive) != 0;
  if (NumShown) PutRow25(NumCells, 5, kNumColumn);
  CapsShown = (KeyboardFlags() & pc::bda::kCapsLockActive) != 0;
  if (CapsShown) PutRow25(CapsCells, 6, kCapsColumn);

  IndicatorsReady = true;
}

void StatusLine::SampleClockColour() {
  pc::Bus& bus = run_time_.bus();
  // The attribute is the second byte of the cell, hence the 1 added to the offset.
  const uint8_t attr = bus.ReadByte(
      pc::FarAddr{VideoSeg(bus), static_cast<uint16_t>(CellOffset(ClockCol, ClockRow) + 1)});
  // The low four bits are the foreground and the high four the background: 1Eh gives 14 on 1. The
  // clock thus takes on the colours already at its place.
  ClockFg = attr & 0x0F;
  ClockBg = attr >> 4;
}

void StatusLine::DrawClock() {
  const pc::dos::Time now = pc::dos::GetTime(run_time_.bus());
  if (now.second == LastSecond) return;

  // A 12-hour clock without AM or PM; a one-digit hour is led by a blank.
  int hour = now.hour;
  // Hour 0 becomes 12, 13 becomes 1, and 12 stays as it is.
  if (hour == 0) {
    hour = 12;
  } else if (hour > 12) {
    hour -= 12;
  }
  runtime::FixedText<10> text;
  text.push_back(hour >= 10 ? static_cast<char>('0' + hour / 10) : ' ');
  text.push_back(static_cast<char>('0' + hour % 10));
  text.push_back(':');
  AppendTwoDigits(text, now.minute);
  text.push_back(':');
  AppendTwoDigits(text, now.second);
  VideoWrite(run_time_.bus(), ClockCol, ClockRow, ClockFg, ClockBg, text);
  LastSecond = now.second;
}

void StatusLine::DrawDate() {
  const pc::dos::Date today = pc::dos::GetDate(run_time_.bus());
  if (today.day == LastDay) return;

  // Month first: MM/DD/YYYY.
  runtime::FixedText<10> text;
  AppendTwoDigits(text, today.month);
  text.push_back('/');
  AppendTwoDigits(text, today.day);
  text.push_back('/');
  runtime::FixedText<4> year;
  // The digits come out lowest first, 1994 as 4, 9, 9, 1, and the loop below turns them round.
  // Four digits at most keep the date within its 10 characters.
  for (uint16_t rest = today.year; rest != 0 && year.size() < 4; rest /= 10) {
    year.push_back(static_cast<char>('0' + rest % 10));
  }
  for (size_t i = year.size(); i > 0; --i) text.push_back(year[i - 1]);
  VideoWrite(run_time_.bus(), kDateColumn, kDateRow, ClockFg, ClockBg, text);
  LastDay = today.day;
}

}  // namespace orderform::screen
