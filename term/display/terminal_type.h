// Whether the terminal can show the PC's screen at all.
#pragma once

#include <string>

namespace term {

// Why a terminal of type `term_type` ($TERM when empty) cannot show
// the PC's screen: it cannot put the cursor on a cell (TERM=dumb, or a
// terminfo entry without `cup`). Empty when it can, or when the type is
// unknown to terminfo (the display then assumes an ANSI terminal).
std::string CursorAddressingProblem(const std::string& term_type);

}  // namespace term
