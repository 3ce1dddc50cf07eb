// Whether the terminal can show the PC's screen at all, and the terminfo
// entry the display draws it with.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "term/display/terminfo.h"

namespace term {

// The entry a terminal of a type that terminfo does not know is drawn with:
// the sequences nearly every terminal understands (it has no alternate
// screen).
inline constexpr const char* kFallbackTerminalType = "ansi";

struct DisplayEntry {
  std::optional<Terminfo> caps;  // none: the terminal cannot show the PC's screen
  bool fell_back = false;        // ... the fallback type's: terminfo does not know the type
  std::string problem;           // why there is none, in a line
  bool by_setting = false;       // ... because `off` switched off what the display needs
};

// The entry of `term_type` ($TERM when empty), or the fallback type's when
// the database has none of that name, with
// the capabilities `off` names switched off. None when the display could
// not place the cursor with it: TERM=dumb, an entry without `cup`, or `cup`
// switched off.
DisplayEntry LoadDisplayEntry(const std::string& term_type, const std::vector<std::string>& off);

}  // namespace term
