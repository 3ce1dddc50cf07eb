// The key-script language of the headless runner: a character stands for its
// key, {Name} for a named key or action, {{ and }} for literal braces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine/devices.h"

namespace sim {

// One step of a script: an input event, or a pause before the next one.
// Scripts can be long (a million keys and more), so a step takes 8 bytes.
class ScriptStep {
 public:
  ScriptStep() = default;
  static ScriptStep Pause(uint32_t ms);
  // A mouse move of the script's own: one cell (or a few) at a time.
  static ScriptStep Input(const pc::machine::InputEvent& event);

  bool is_wait() const { return kind_ == kPauseKind; }  // a pause of wait_ms()
  uint32_t wait_ms() const { return is_wait() ? value_ : 0; }
  pc::machine::InputEvent event() const;

 private:
  static constexpr uint8_t kPauseKind = 0xFF;
  uint8_t kind_ = 0;  // a pc::machine::InputKind, or kPauseKind
  uint8_t button_ = 0;
  int8_t dx_ = 0;
  int8_t dy_ = 0;
  uint32_t value_ = 0;  // the key word, or the pause in milliseconds
};
static_assert(sizeof(ScriptStep) == 8);

// The most bytes of script pcsim reads for one run, and so the most a
// recorded session holds.
inline constexpr size_t kMaxKeyScriptBytes = 8 * 1024 * 1024;

// The most {Snap} one script may hold: each keeps a whole screen for the
// report.
inline constexpr size_t kMaxSnapshots = 1000;

struct ScriptError {
  size_t offset = 0;  // byte offset of the faulty part
  std::string message;
};

struct ParsedScript {
  std::vector<ScriptStep> steps;
  bool ok = true;
  ScriptError error;
};

// A script with more than `max_snapshots` {Snap} is refused at the first
// one too many.
ParsedScript ParseKeyScript(std::string_view script, size_t max_snapshots = kMaxSnapshots);

// The BIOS key word of a printable ASCII character on a US keyboard (scan code
// high, character low); 0 for characters without a key.
uint16_t KeyWordOf(char c);

// The BIOS key word of a key the script language names in braces ("Enter",
// "Esc", "F5", "PgUp"); 0 for a name it does not know as a key.
uint16_t NamedKeyWord(std::string_view name);

// Where a comment that starts before `from` ends: its first '}' that is not
// doubled; npos when it does not close.
size_t CommentEnd(std::string_view script, size_t from);

// The names the script language knows, for help texts.
std::string_view KeyScriptHelp();

}  // namespace sim
