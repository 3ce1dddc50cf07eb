/*
 * Chooses the terminfo entry the display draws with, in a fixed order: refuse a dumb terminal,
 * load the named entry or the fallback's, check it for what drawing needs, and only then switch
 * capabilities off.
 */
#include "term/display/terminal_type.h"

#include <algorithm>
#include <cstdlib>

#include "messages/printable.h"

namespace term {
namespace {

// What the display cannot draw without, and what for.
struct Need {
  const char* name;
  std::string Terminfo::*member;
  const char* use;
};
// The member pointer lets one loop test each needed string, and the name doubles as the key looked
// up in `off`.
constexpr Need kNeeds[] = {{"cup", &Terminfo::cup, "places the cursor with it"}};

}  // namespace

DisplayEntry LoadDisplayEntry(const std::string& term_type, const std::vector<std::string>& off) {
  const char* env = std::getenv("TERM");
  const std::string type = !term_type.empty() ? term_type : env != nullptr ? env : "";
  const std::string shown = "the terminal (TERM=" + messages::Printable(type) + ")";
  DisplayEntry entry;
  if (type == "dumb") {
    entry.problem = shown + " cannot place the cursor";
    // Here and at the other early returns caps stays empty, which is how the caller learns that
    // nothing can be drawn.
    return entry;
  }
  std::optional<Terminfo> caps = Terminfo::Load(term_type);
  entry.fell_back = !caps.has_value();
  if (entry.fell_back) caps = Terminfo::Load(kFallbackTerminalType);
  if (!caps) {
    const std::string why = Terminfo::Unavailable();
    entry.problem =
        !why.empty() ? why
                     : shown + " is not in the terminfo database, nor is " + kFallbackTerminalType;
    return entry;
  }
  for (const Need& need : kNeeds) {
    if ((*caps.*need.member).empty()) {
      entry.problem = shown + " cannot place the cursor (terminfo has no " + need.name + ")";
      return entry;
    }
    // Tested after the check for an empty string, so by_setting is set only when the entry did
    // have the capability.
    if (std::find(off.begin(), off.end(), need.name) != off.end()) {
      entry.problem = std::string("QUILLA_TERMINFO_OFF: ") + need.name +
                      " cannot be switched off: the display " + need.use;
      entry.by_setting = true;
      return entry;
    }
  }
  caps->SwitchOff(off);
  entry.caps = std::move(caps);
  return entry;
}

}  // namespace term
