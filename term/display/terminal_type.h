// Whether the terminal can show the PC's screen at all, and the terminfo
// entry the display draws it with.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "term/display/terminfo.h"

namespace term {

struct DisplayEntry {
  std::optional<Terminfo> caps;  // none: the terminal cannot show the PC's screen
  std::string problem;           // ... why, in a line
  bool by_setting = false;       // ... because `off` switched off what the display needs
};

// The entry of `term_type` ($TERM when empty), or ansi's when the database
// has none of that name (the display then assumes an ANSI terminal), with
// the capabilities `off` names switched off. None when the display could
// not place the cursor with it: TERM=dumb, an entry without `cup`, or `cup`
// switched off.
DisplayEntry LoadDisplayEntry(const std::string& term_type, const std::vector<std::string>& off);

}  // namespace term
