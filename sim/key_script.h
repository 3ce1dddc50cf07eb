// The key-script language of the headless runner: a character stands for its
// key, {Name} for a named key or action, {{ and }} for literal braces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine/devices.h"

namespace sim {

struct ScriptStep {
  bool is_wait = false;  // a pause of wait_ms before the next step
  uint32_t wait_ms = 0;
  pc::machine::InputEvent event;
};

struct ScriptError {
  size_t offset = 0;  // byte offset of the faulty part
  std::string message;
};

struct ParsedScript {
  std::vector<ScriptStep> steps;
  bool ok = true;
  ScriptError error;
};

ParsedScript ParseKeyScript(std::string_view script);

// The BIOS key word of a printable ASCII character on a US keyboard (scan code
// high, character low); 0 for characters without a key.
uint16_t KeyWordOf(char c);

// The BIOS key word of a key the script language names in braces ("Enter",
// "Esc", "F5", "PgUp"); 0 for a name it does not know as a key.
uint16_t NamedKeyWord(std::string_view name);

// The names the script language knows, for help texts.
std::string_view KeyScriptHelp();

}  // namespace sim
