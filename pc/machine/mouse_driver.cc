// Interrupt 33h: a two-button mouse driver on the text screen, 8 pixels a cell.
// Without a driver the vector is an IRET and every call returns unchanged.
#include <algorithm>

#include "pc/machine/machine.h"

namespace pc::machine {

void Machine::MouseMoveBy(int dx, int dy) {
  mouse_.x = std::clamp(mouse_.x + dx * 8, 0, 639);
  mouse_.y = std::clamp(mouse_.y + dy * 8, 0, rows() * 8 - 1);
}

void Machine::MouseClick(MouseButton button) {
  const int index = button == MouseButton::kLeft ? 0 : 1;
  mouse_.buttons |= static_cast<uint16_t>(1u << index);
  ++mouse_.presses[index];
  mouse_.press_x[index] = static_cast<uint16_t>(mouse_.x);
  mouse_.press_y[index] = static_cast<uint16_t>(mouse_.y);
  mouse_.release_pending = true;
}

void Machine::MouseService(Regs& r) {
  if (!mouse_.installed) return;
  switch (r.ax) {
    case 0x0000:
    case 0x0021:
      r.ax = 0xFFFF;
      r.bx = 2;
      mouse_.x = 320;
      mouse_.y = rows() * 4;
      mouse_.buttons = 0;
      mouse_.presses = {};
      mouse_.releases = {};
      mouse_.release_pending = false;
      break;
    case 0x0003:
      if (BufferEmpty()) PollInput();
      r.bx = mouse_.buttons;
      r.cx = static_cast<uint16_t>(mouse_.x);
      r.dx = static_cast<uint16_t>(mouse_.y);
      // A click is seen down once, then the button lets go.
      if (mouse_.release_pending) {
        for (int i = 0; i < 2; ++i) {
          if (mouse_.buttons & (1u << i)) ++mouse_.releases[i];
        }
        mouse_.buttons = 0;
        mouse_.release_pending = false;
      }
      break;
    case 0x0004:
      mouse_.x = std::clamp<int>(r.cx, 0, 639);
      mouse_.y = std::clamp<int>(r.dx, 0, rows() * 8 - 1);
      break;
    case 0x0005:
    case 0x0006: {
      const int index = r.bx & 1;
      auto& counts = r.ax == 0x0005 ? mouse_.presses : mouse_.releases;
      r.ax = mouse_.buttons;
      r.bx = counts[index];
      r.cx = mouse_.press_x[index];
      r.dx = mouse_.press_y[index];
      counts[index] = 0;
      break;
    }
    default:
      break;  // show, hide, ranges: nothing to keep on a text screen
  }
}

}  // namespace pc::machine
