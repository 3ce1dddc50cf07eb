// The host's side of a run on the terminal: the settings read and checked,
// the terminal taken and given back, and the real devices the machine is
// given (the terminal's display and keyboard, the speaker, the printer and
// the clock). The entry points assemble the machine over them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pc/machine/devices.h"
#include "pc/machine/screen.h"
#include "term/display/terminal_display.h"
#include "term/host/host_screen.h"
#include "term/input/poll_watch.h"
#include "term/input/term_input.h"
#include "term/input/terminal_clock.h"
#include "term/input/tty_line.h"
#include "term/printers/printers.h"
#include "term/recording_files.h"
#include "term/settings/settings.h"
#include "term/speaker/speaker.h"

namespace term {

struct FrontEndProgram {
  std::string_view name;  // "calc": the program
  // The name it was started by ("quilla-calc"), which its messages begin
  // with; empty: `name`.
  std::string invoked_as;
  std::string_view dos_path;     // parameter 0 unless QUILLA_DOS_PATH says otherwise
  bool reports_printer = false;  // uses LPT1: its settings checked, its outcome told on stderr
  // Pops up over the screen it is started on (the calculator): the cells it
  // leaves as they were keep the host's look. A full-screen program's
  // screen is the PC's throughout.
  bool pops_up = false;
  // Said on standard error when the program ended with 0 having shown
  // nothing (the calculator started without its switch): how to start it.
  std::string nothing_shown_hint;
  // Told after each frame the terminal was sent (tests): the PC's screen it
  // shows and the bytes sent to the terminal by then.
  std::function<void(const pc::machine::Screen&, uint64_t)> on_frame;
  // Tests: a delay takes no real time (the keys typed meanwhile are still read).
  bool instant_delays = false;

  std::string_view message_name() const { return invoked_as.empty() ? name : invoked_as; }
};

// Exit codes of the front end itself, besides the program's own.
inline constexpr int kExitNoTerminal = 1;  // no terminal, or one that cannot place the cursor
inline constexpr int kExitBadSetting = 2;  // a QUILLA_* setting's value is wrong
inline constexpr int kExitQuitKey = 131;   // ended from outside the PC: the quit key

// What the terminal was found to be before anything is opened or drawn.
struct TerminalStart {
  Settings settings;
  HostScreenLoad host_load;
  bool utf8 = false;  // the locale's character set is UTF-8
  FILE* in = stdin;
  FILE* out = stdout;
  FILE* opened = nullptr;    // /dev/tty, when standard input or output is no terminal
  RecordingFiles recording;  // QUILLA_RECORD's files, when it names one
};

class FrontEnd {
 public:
  // Sets the locale's character set, reads the settings from the
  // environment and takes the terminal. Where a setting's value is wrong or
  // there is no terminal that can show the screen, says why on standard
  // error and gives nothing, with the exit code in `refusal`.
  static std::unique_ptr<FrontEnd> Open(const FrontEndProgram& program, int& refusal);
  ~FrontEnd();
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  // What the PC starts with: the screen it pops up over, the lock keys the
  // console has on, whether a mouse is there, its own program's path.
  const HostScreen& host_screen() const { return start_.host_load.screen; }
  uint8_t keyboard_flags() const { return lock_flags_.value_or(0); }
  bool mouse() const { return start_.settings.mouse; }
  std::string program_path() const;
  std::string_view program_name() const { return program_.name; }
  // The session's recording (open() when QUILLA_RECORD names one) and the
  // settings it is made with.
  RecordingFiles& recording() { return start_.recording; }
  const Settings& settings() const { return start_.settings; }

  // The devices for the machine.
  pc::machine::Devices devices();
  // What the program's bus tells the clock: whether the program only waits.
  PollWatch& watch() { return watch_; }

  // While the program runs: the screen it starts with, its end told before
  // the machine unwinds, and the PC's screen to show while a slow printer is
  // waited for (the terminal is read then, so the quit key acts).
  void Attach(WatchingBus& bus, std::function<pc::machine::VideoView()> view);
  // The program is done (the machine still stands): the speaker's last tone
  // ended, the printer no longer looks at the machine.
  void Detach();
  // After each frame held back while keys waited: the last one drawn.
  void Flush() { display_.Flush(); }

  // Ended from outside the PC: the terminal given back and nothing more said.
  int Abandon();
  // The terminal given back, the printer's last page finished, the
  // program's console output written to standard output.
  void GiveBack(const std::string& console);
  // Says `line` on standard error after the program's name.
  void Say(const std::string& line) const;
  // The exit code with the printer's outcome, after the reports the run
  // leaves on standard error.
  int Report(int exit_code);

 private:
  FrontEnd(const FrontEndProgram& program, TerminalStart start);
  void CloseTerminal();

  FrontEndProgram program_;
  TerminalStart start_;
  std::optional<uint8_t> lock_flags_;
  TtyLine line_;
  TerminalDisplay display_;
  TermInput input_;
  HostSpeaker speaker_;
  std::unique_ptr<HostPrinter> printer_;
  PollWatch watch_;
  TerminalClock clock_;
};

}  // namespace term
