// Interrupt 33h: a two-button mouse driver on the text screen, 8 pixels a cell.
#include "pc/machine/mouse_driver.h"

#include <algorithm>

#include "pc/machine/machine.h"

namespace pc::machine {
namespace {

constexpr int kPixelsPerCell = 8;
// 80 columns of 8 pixels make 640, so x runs from 0 to 639.
constexpr int kScreenPixels = 80 * kPixelsPerCell;

}  // namespace

void MouseDriver::Reset(int rows) {
  x_ = kScreenPixels / 2;
  // With 25 rows this is 25 * 8 / 2 = 100, beside x = 320: column 40, row 12.
  y_ = rows * kPixelsPerCell / 2;
  buttons_ = 0;
  presses_ = {};
  releases_ = {};
  release_pending_ = false;
}

void MouseDriver::MoveBy(int dx_cells, int dy_cells, int rows) {
  // The upper bound is the last pixel, not the last cell's start: from x = 632, one cell right
  // gives 639, still column 79.
  x_ = std::clamp(x_ + dx_cells * kPixelsPerCell, 0, kScreenPixels - 1);
  y_ = std::clamp(y_ + dy_cells * kPixelsPerCell, 0, rows * kPixelsPerCell - 1);
}

void MouseDriver::Click(MouseButton button) {
  const size_t index = button == MouseButton::kLeft ? 0 : 1;
  // OR keeps a button that is still waiting to be seen, so a left and a right click before one
  // TakeState() are reported together as 3.
  buttons_ |= static_cast<uint16_t>(1u << index);
  ++presses_[index];
  press_x_[index] = static_cast<uint16_t>(x_);
  press_y_[index] = static_cast<uint16_t>(y_);
  release_pending_ = true;
}

MouseDriver::State MouseDriver::TakeState() {
  // Copied before the buttons are cleared below, or the caller would not see the click.
  const State state{buttons_, static_cast<uint16_t>(x_), static_cast<uint16_t>(y_)};
  // A click is seen down once, then the button lets go.
  if (release_pending_) {
    for (size_t i = 0; i < 2; ++i) {
      if (buttons_ & (1u << i)) ++releases_[i];
    }
    buttons_ = 0;
    release_pending_ = false;
  }
  return state;
}

void MouseDriver::SetPosition(int x, int y, int rows) {
  x_ = std::clamp(x, 0, kScreenPixels - 1);
  y_ = std::clamp(y, 0, rows * kPixelsPerCell - 1);
}

MouseDriver::Counts MouseDriver::TakeCounts(bool presses, int button) {
  // The low bit alone picks the entry, so no value in BX can index outside the two-element arrays.
  const size_t index = button & 1;
  std::array<uint16_t, 2>& counts = presses ? presses_ : releases_;
  const Counts answer{buttons_, counts[index], press_x_[index], press_y_[index]};
  counts[index] = 0;
  return answer;
}

void Machine::MouseService(Regs& r) {
  if (!mouse_.installed()) return;
  switch (r.ax) {
    case 0x0000:
    case 0x0021:
      mouse_.Reset(rows());
      r.ax = 0xFFFF;
      r.bx = 2;  // two buttons
      break;
    case 0x0003: {
      if (BufferEmpty()) PollInput();
      const MouseDriver::State state = mouse_.TakeState();
      r.bx = state.buttons;
      r.cx = state.x;
      r.dx = state.y;
      break;
    }
    case 0x0004:
      mouse_.SetPosition(r.cx, r.dx, rows());
      break;
    case 0x0005:
    case 0x0006: {
      // AX and BX choose the counter and are read here, before the answer overwrites them.
      const MouseDriver::Counts counts = mouse_.TakeCounts(r.ax == 0x0005, r.bx);
      r.ax = counts.buttons;
      r.bx = counts.count;
      r.cx = counts.x;
      r.dx = counts.y;
      break;
    }
    default:
      break;  // show, hide, ranges: nothing to keep on a text screen
  }
}

}  // namespace pc::machine
