// Host screens for tests to start a program over.
#pragma once

#include <cstdint>
#include <vector>

namespace testlib {

// The double-line top-left corner (C9h): where the calculator's frame starts.
inline constexpr uint8_t kDoubleTopLeft = 0xC9;

// A host screen of `rows` rows of 80 cells (character, attribute) in which
// every cell differs from its neighbours in character and attribute and none
// is a double-line top-left corner, so that a picture drawn over it can be
// told apart and found, and a misplaced byte shows.
std::vector<uint8_t> VariedHostScreen(int rows = 25);

// Every cell of `rows` rows the character `ch` in `attr`.
std::vector<uint8_t> FilledScreen(uint8_t ch, uint8_t attr, int rows = 25);

}  // namespace testlib
