// The hardware cursor: off, the adapter's normal shape, shown or hidden with
// its own lines, its place, and the cell under it.
#include "pc/bios.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

// Start line with the off bit; the end line does not matter then.
constexpr uint8_t kHiddenStart = pc::video::kCursorOffBit;
constexpr uint8_t kHiddenEnd = 0x00;

}  // namespace

void Toolkit::HideCursor() {
  pc::bios::SetCursorShape(run_time_.bus(), kHiddenStart, kHiddenEnd);
}

void Toolkit::NormalCursor() {
  const pc::video::CursorLines lines =
      monochrome() ? pc::video::kMonoCursor : pc::video::kColourCursor;
  pc::bios::SetCursorShape(run_time_.bus(), lines.start, lines.end);
}

void Toolkit::MoveCursor(int column, int row) {
  pc::bios::SetCursorPosition(run_time_.bus(), 0, static_cast<uint8_t>(column - 1),
                              static_cast<uint8_t>(row - 1));
}

Toolkit::CursorPlace Toolkit::CursorPosition() {
  const pc::bios::CursorState cursor = pc::bios::GetCursor(run_time_.bus(), 0);
  return CursorPlace{cursor.col + 1, cursor.row + 1};
}

bool Toolkit::ShowCursor(bool shown) {
  const pc::bios::CursorState cursor = pc::bios::GetCursor(run_time_.bus(), 0);
  const uint8_t start = shown ? static_cast<uint8_t>(cursor.start & ~pc::video::kCursorOffBit)
                              : static_cast<uint8_t>(cursor.start | pc::video::kCursorOffBit);
  pc::bios::SetCursorShape(run_time_.bus(), start, cursor.end);
  return (cursor.start & pc::video::kCursorOffBit) == 0;
}

Toolkit::Cell Toolkit::CellAtCursor() {
  const pc::bios::CharAttr cell = pc::bios::ReadCharAttr(run_time_.bus(), 0);
  return Cell{cell.ch, cell.attr};
}

}  // namespace toolkit
