// Runs one program on the machine with the host's real devices: the
// terminal, the keyboard, the speaker, the printer and the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace runtime {
class RunTime;
}
namespace pc::machine {
struct Screen;
}

namespace term {

using ProgramMain = void (*)(runtime::RunTime&);

struct FrontEndProgram {
  std::string_view name;  // "calc": for messages
  ProgramMain main = nullptr;
  std::string_view dos_path;     // parameter 0 unless QUILLA_DOS_PATH says otherwise
  bool reports_printer = false;  // uses LPT1: its settings checked, its outcome told on stderr
  // Told after each frame the terminal was sent (tests): the PC's screen it
  // shows and the bytes sent to the terminal by then.
  std::function<void(const pc::machine::Screen&, uint64_t)> on_frame;
  // Tests: a delay takes no real time (the keys typed meanwhile are still read).
  bool instant_delays = false;
};

// Exit codes of the front end itself, besides the program's own.
inline constexpr int kExitNoTerminal = 1;  // no terminal, or one that cannot place the cursor
inline constexpr int kExitBadSetting = 2;  // a QUILLA_* setting's value is wrong
inline constexpr int kExitQuitKey = 131;   // ended from outside the PC: the quit key

// The whole run: settings from the environment, the arguments as the DOS
// command tail, the terminal taken and given back, the program's console
// output on stdout afterwards. Returns the program's exit code, or one of
// the front end's own above.
int RunOnTerminal(const FrontEndProgram& program, int argc, char** argv);

}  // namespace term
