// The host a test starts the calculator over: its screen, the adapter, the
// mouse and the cursor it leaves.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/machine/machine.h"

namespace testlib {

struct CalcHost {
  bool mouse = false;
  bool monochrome = false;
  int rows = 25;
  int cursor_col = 10;  // 1-based
  int cursor_row = 20;
  uint8_t cursor_start = 4;  // scan lines 0..15, not both 0 (a pair 0 and 0 is kept as hidden)
  uint8_t cursor_end = 9;
};

// A machine as the host leaves it: a varied screen of its rows, its adapter,
// mouse and cursor, and the calculator started with `tail` ("/QX").
pc::machine::MachineConfig MachineOf(const CalcHost& host, std::string_view tail = "/QX");

}  // namespace testlib
