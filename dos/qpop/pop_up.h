// The pop-up itself: the calculator run over the interrupted program as
// CALC.COM /QX runs over its host, with everything of the interrupted
// program's kept aside and put back after it: its PSP and DTA, the vectors
// the calculator's run time takes, the mouse driver's state, the video
// page, the cursor's place and shape, every cell of the screen, the
// speaker and the BIOS's break flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dos/real_mode_bus.h"

namespace qpop {

// The memory a pop-up works in, all of it in the resident program's own
// segment.
struct PopUpMemory {
  uint16_t psp = 0;                // the resident program's PSP, current while it is up
  std::span<std::byte> heap;       // the calculator's heap
  std::span<uint8_t> cells;        // the interrupted screen's cells
  std::span<uint8_t> mouse_state;  // the mouse driver's state
};

// The rows of the screen when it is in a text mode the calculator draws in
// (80 columns, mode 2, 3 or 7, 25 to 50 rows); 0 in any other mode.
int CalculatorRows(pc::Bus& bus);

// Whether the mouse driver's state fits the room kept for it (no driver:
// nothing to keep).
bool MouseStateFits(pc::Bus& bus, const PopUpMemory& memory);

// Runs the calculator over the screen of `rows` rows and puts everything
// back; the calculator's exit code.
uint8_t PopUp(dos::RealModeBus& bus, const PopUpMemory& memory, int rows);

// Whether interrupt 33h leads to a driver (a vector 0:0 leads nowhere).
bool MouseDriverPresent(pc::Bus& bus);

}  // namespace qpop
