// Terminal descriptions built in, for output that must not depend on the
// machine it is made on (pcsim's cast): the same capabilities Terminfo
// reads from the database, as the terminal's own entry gives them.
#pragma once

#include "term/display/terminfo.h"

namespace term {

// xterm-256color, as ncurses 6.4's terminfo describes it.
const Terminfo& Xterm256Color();

}  // namespace term
