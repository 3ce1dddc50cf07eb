// A program on the terminal: the machine and the language run time
// assembled over the terminal's real devices, the program run on them.
#pragma once

#include "term/front_end.h"

namespace runtime {
class RunTime;
}

namespace apps {

using TerminalMain = void (*)(runtime::RunTime&);

// The whole run: settings from the environment, the arguments as the DOS
// command tail, the terminal taken and given back, the program's console
// output on stdout afterwards. Returns the program's exit code, or one of
// the front end's own (term::kExitNoTerminal, kExitBadSetting, kExitQuitKey).
int RunOnTerminal(const term::FrontEndProgram& program, TerminalMain main, int argc, char** argv);

}  // namespace apps
