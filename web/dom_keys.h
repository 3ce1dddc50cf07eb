// The browser's key presses as the PC's keyboard delivers them: a keydown
// event's key value and modifiers become a BIOS key word, a lock-key toggle
// or Ctrl-Break, through the names and scan codes of the key scripts.
#pragma once

#include <optional>
#include <string_view>

#include "pc/machine/devices.h"

namespace web {

struct DomModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

// The modifiers as the page passes them: bit 0 Shift, 1 Ctrl, 2 Alt, 3 Meta.
DomModifiers ModifiersOfBits(int bits);

// The PC's input for a keydown whose KeyboardEvent.key is `key` (UTF-8);
// nothing for a key that has no PC counterpart here, which the browser
// then keeps. Ctrl with Pause (or Cancel, as some systems report it) is
// Ctrl-Break; Ctrl-C is the PC's key word 2E03h, as on a real keyboard.
std::optional<pc::machine::InputEvent> DecodeDomKey(std::string_view key, DomModifiers mods);

}  // namespace web
