// The mouse driver's state behind interrupt 33h: a two-button mouse on the
// text screen, its pointer in pixels (8 a text cell), the buttons and their
// press and release counts.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine/devices.h"

namespace pc::machine {

class MouseDriver {
 public:
  // The pointer goes to the screen's centre with the first Reset.
  explicit MouseDriver(bool installed) : installed_(installed) {}

  // Without a driver the vector is an IRET and every call returns unchanged.
  bool installed() const { return installed_; }

  // Function 0000h (and 0021h): the pointer to the screen's centre, nothing pressed.
  void Reset(int rows);
  // The mouse moved by whole text cells; the pointer stays on the screen.
  void MoveBy(int dx_cells, int dy_cells, int rows);
  // A button went down; the next look at the state sees it, then it lets go.
  void Click(MouseButton button);

  struct State {
    uint16_t buttons = 0;  // bit 0 left, bit 1 right
    uint16_t x = 0;
    uint16_t y = 0;
  };
  // Function 0003h.
  State TakeState();
  // Function 0004h, kept on the screen.
  void SetPosition(int x, int y, int rows);

  struct Counts {
    uint16_t buttons = 0;
    uint16_t count = 0;
    uint16_t x = 0;  // where the button was last pressed
    uint16_t y = 0;
  };
  // Functions 0005h (presses) and 0006h (releases) of button 0 (left) or
  // 1 (right); the count starts again from 0.
  Counts TakeCounts(bool presses, int button);

 private:
  bool installed_ = false;
  int x_ = 0;
  int y_ = 0;
  uint16_t buttons_ = 0;
  std::array<uint16_t, 2> presses_{};
  std::array<uint16_t, 2> releases_{};
  std::array<uint16_t, 2> press_x_{};
  std::array<uint16_t, 2> press_y_{};
  bool release_pending_ = false;  // a click lets go once it has been seen
};

}  // namespace pc::machine
