// The hardware cursor: off, the adapter's normal shape, and its place.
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

}  // namespace toolkit
