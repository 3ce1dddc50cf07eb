// The key wait: ordinary keys, extended keys as one code, and with a mouse
// driver the pointer's moves and buttons.
#include "pc/bios.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

// The pointer's resting cell, column 40 and row 13, in the driver's pixels.
constexpr int kRestColumn = 40;
constexpr int kRestRow = 13;
constexpr int kPixelsPerCell = 8;

constexpr uint16_t kLeftButton = 0x0001;
constexpr uint16_t kRightButton = 0x0002;

}  // namespace

bool Toolkit::KeyCodeOfNextKey(uint8_t& code) {
  const uint8_t ch = run_time_.ReadKey();
  if (ch != 0) {
    code = ch;
    return true;
  }
  code = ExtendedKeyCode(run_time_.ReadKey());
  return code != 0;  // 0: passed over; the wait goes on
}

uint8_t Toolkit::ReadKeyCode() {
  uint8_t code = 0;
  if (!mouse_present_) {
    while (!KeyCodeOfNextKey(code)) {
    }
    return code;
  }
  pc::Bus& bus = run_time_.bus();
  pc::bios::MouseSetPosition(bus, (kRestColumn - 1) * kPixelsPerCell,
                             (kRestRow - 1) * kPixelsPerCell);
  // The mouse is looked at before the keyboard, so that each of its events
  // is seen by itself before the next one comes.
  for (;;) {
    const pc::bios::MouseState mouse = pc::bios::MouseGetState(bus);
    if ((mouse.buttons & kRightButton) != 0) return kMouseRightButton;
    if ((mouse.buttons & kLeftButton) != 0) return kMouseLeftButton;
    const int column = mouse.x / kPixelsPerCell + 1;
    const int row = mouse.y / kPixelsPerCell + 1;
    if (row < kRestRow) return kMouseUp;
    if (row > kRestRow) return kMouseDown;
    if (column < kRestColumn) return kMouseLeft;
    if (column > kRestColumn) return kMouseRight;
    if (run_time_.KeyPressed() && KeyCodeOfNextKey(code)) return code;
  }
}

}  // namespace toolkit
