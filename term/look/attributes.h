// The attributes a terminal draws a character with, one bit each: the host
// pane reads them from tmux and the display writes them, in the same bits.
#pragma once

#include <cstdint>

namespace term::attribute {

enum Flag : uint8_t {
  kBold = 1,
  kDim = 2,
  kItalic = 4,
  kUnderline = 8,
  kBlink = 16,
  kReverse = 32,
  kInvisible = 64,
  kStrike = 128,  // read from the host pane; no terminfo capability draws it
};

}  // namespace term::attribute
