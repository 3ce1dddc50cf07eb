// Runs one program on the machine with the host's real devices: the
// terminal, the keyboard, the speaker, the printer and the clock.
#pragma once

#include <string_view>

namespace runtime {
class RunTime;
}

namespace term {

using ProgramMain = void (*)(runtime::RunTime&);

struct FrontEndProgram {
  std::string_view name;  // "calc": for messages
  ProgramMain main = nullptr;
  std::string_view dos_path;     // parameter 0 unless QUILLA_DOS_PATH says otherwise
  bool reports_printer = false;  // uses LPT1: its settings checked, its outcome told on stderr
};

// The whole run: settings from the environment, the arguments as the DOS
// command tail, the terminal taken and given back, the program's console
// output on stdout afterwards. Returns the program's exit code.
int RunOnTerminal(const FrontEndProgram& program, int argc, char** argv);

}  // namespace term
