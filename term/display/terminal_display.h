// The machine's screen on a real terminal: code page 437 glyphs, PC colours,
// blink and the hardware cursor, in a window onto the PC's screen
// (term/display/viewport.h) with the host's own cells around it.
//
// A frame costs what it must: the rows of video memory that changed since
// the last frame, and in them the first and last changed cell, are all that
// is composed and compared (a frame's damage); what goes out for them is the
// cheapest the terminal's entry offers (term/display/frame_painter.h), from the
// state the terminal was left in by the last frame; and it goes out in one
// write. While input waits that the program will take at once (a paste), a
// frame is only noted: the screen is drawn once that input is taken.
#pragma once

#include <termios.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine/devices.h"
#include "pc/machine/screen.h"
#include "pc/palette.h"
#include "term/display/frame_painter.h"
#include "term/display/look_tables.h"
#include "term/display/repeat_probe.h"
#include "term/display/reported_colour.h"
#include "term/display/row_composer.h"
#include "term/display/terminal_cursor.h"
#include "term/display/terminal_type.h"
#include "term/display/terminal_writer.h"
#include "term/display/terminfo.h"
#include "term/display/too_small_screen.h"
#include "term/display/viewport.h"
#include "term/host/host_screen.h"

namespace term {

class TerminalDisplay final : public pc::machine::Display {
 public:
  // The smallest terminal that shows anything: below it a message asks for
  // a larger window (or the quit key).
  static constexpr int kMinColumns = kMinTerminalColumns;
  static constexpr int kMinRows = kMinTerminalRows;

  struct Options {
    FILE* out = nullptr;    // the terminal, or any sink (benchmarks, a stream in memory)
    std::string term_type;  // empty: $TERM
    // The terminal's description itself (built_in_terminals.h), looked up
    // in no database: output that is the same on every machine.
    const Terminfo* description = nullptr;
    bool utf8 = true;     // the locale is UTF-8 (otherwise its own characters, else stand-ins)
    bool mouse = false;   // ask the terminal for mouse reports
    bool colours = true;  // false: shown as on a terminal without colours (NO_COLOR)
    // The program pops up over the host's screen: the cells it leaves as
    // the host had them keep the host's look. Otherwise (a full-screen
    // program) every cell of the PC's screen is in the PC's colours.
    bool keep_host_cells = true;
    std::string program_name = "program";
    // A sink has no window size: the size to assume (0: ask the terminal).
    int fixed_rows = 0;
    int fixed_columns = 0;
    // Waits for the terminal's input while the terminal is too small to show
    // anything: what is typed then is dropped, the quit key still acts. None:
    // the display looks at the size again four times a second.
    std::function<void()> wait_dropping_input;
    std::string quit_key = "Ctrl-\\";  // named in that message
    // The screen the program pops up over: the host's own cells, drawn around
    // the PC's screen and where it still shows them, and its place on them.
    const HostScreen* host = nullptr;
    // Told after each frame has gone out: the PC's screen it shows, and how
    // many bytes the terminal has been sent by then (for tests).
    std::function<void(const pc::machine::Screen&, uint64_t)> on_frame;
    // Capabilities of the terminal's entry not to use, by terminfo name.
    std::vector<std::string> capabilities_off;
  };

  explicit TerminalDisplay(Options options);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // The screen the machine starts with. While the program leaves it as it
  // is (and does not wait for input) the terminal is not taken, so that a
  // program that ends at once leaves no trace.
  void SetStartView(const pc::machine::VideoView& view);

  // A frame. While `input_pending` says input is waiting, it is only noted
  // (the view must stay valid until Flush: the machine's own memory does).
  void Present(const pc::machine::VideoView& view) override;
  // Tells whether input waits that the program will take without waiting.
  void SetInputPending(std::function<bool()> input_pending) {
    input_pending_ = std::move(input_pending);
  }
  // Draws the frame last presented if it has not been drawn yet: when the
  // input is taken, before a long wait, and at the end.
  void Flush();
  // Presents and draws at once, input or not.
  void Show(const pc::machine::VideoView& view);
  // The program has ended: a terminal with an alternate screen, which the
  // end gives back at once, is drawn no more (its last frame would not be
  // seen); one without keeps the program's last screen and is drawn on.
  void ProgramEnded() { ended_ = alternate_screen_ && active_; }

  // Takes the terminal now and shows the last screen.
  void Activate();
  // After SIGWINCH: takes the new size and draws everything again.
  void Resize();
  // After SIGCONT: takes the terminal again (its modes, the alternate
  // screen, the cursor) and draws the whole frame; in the background the
  // process stops until it is brought to the foreground.
  void Resume();
  // The terminal's answer to a request for the cursor's place (0-based).
  void CursorReport(int row, int col);
  // Its answers to the requests for the user's cursor style (a DECSCUSR
  // number) and colour: given back on every way out, and they let the PC's
  // shape and colour be shown.
  void CursorStyleReport(int style);
  void CursorColourReport(const ReportedColour& colour);
  // Gives the terminal back (normal screen, modes, cursor); idempotent. A
  // terminal without an alternate screen gets the host's screen drawn back
  // and the cursor where the host had it, so that the shell goes on there.
  void Stop();
  // Gives the terminal back when the run was ended from outside the PC (the
  // quit key): as Stop, but a terminal without an alternate screen gets the
  // screen the program started over, not the program's last one.
  void Abandon();
  // The terminal bell, for a speaker that has no sound device.
  void Bell();

  // The entry a terminal of a type that terminfo does not know is drawn
  // with (it has no alternate screen).
  static constexpr const char* kFallbackType = kFallbackTerminalType;
  // The terminal's type had no usable entry: it is drawn with kFallbackType's.
  bool fell_back() const { return fell_back_; }

  bool active() const { return active_; }
  // Every byte sent to the terminal so far, and the frames (writes) that
  // carried them.
  uint64_t bytes_sent() const { return bytes_sent_; }
  uint64_t frames_sent() const { return frames_sent_; }

 private:
  using Frame = pc::machine::Screen;

  void Start();
  void Take(bool probe);
  void Retake();
  std::string HostScreenBytes();
  void ArmGiveBack();
  void Finish(bool back_to_start);
  void PlaceWindow();
  void Draw();
  void ComposeRow(int row, int from, int to);
  void DrawCursor();
  std::optional<pc::Rgb> CursorColour(int row, int col) const;
  void UserCursorReported();
  bool TooSmall() const;
  void WaitWhileTooSmall();
  void TakeWindowSize();
  void Send();
  void SendRaw(const std::string& bytes);
  bool SameAsStart(const pc::machine::VideoView& view) const;

  Options options_;
  std::function<bool()> input_pending_;
  bool active_ = false;
  bool stopped_ = false;
  int out_fd_ = -1;
  termios saved_modes_{};
  bool have_modes_ = false;
  bool modes_owed_ = false;  // the saved modes are to be put back exactly at the end
  bool given_back_ = false;  // the terminal cannot be had (an orphaned process group's)
  RepeatProbe repeat_probe_;
  TerminalCursor cursor_;
  bool asks_cursor_ = false;  // the terminal can answer: it is asked for the user's cursor
  std::unique_ptr<Terminfo> caps_;
  std::unique_ptr<TerminalWriter> writer_;
  int term_rows_ = 24;
  int term_columns_ = 80;
  bool alternate_screen_ = true;  // the terminal keeps the host's screen for us
  bool fell_back_ = false;        // drawn with kFallbackType's entry
  LookTables looks_;
  bool shown_visible_ = true;
  bool have_start_ = false;
  Frame start_;
  pc::machine::VideoView view_;  // the frame last presented
  bool have_view_ = false;
  bool owed_ = false;   // ... and not drawn yet
  bool ended_ = false;  // the program has ended: nothing more to draw
  Frame latest_;        // the frame drawn last
  Frame previous_;      // the one before it
  bool full_ = true;    // the next frame composes and compares every cell
  Axis columns_;
  Axis rows_;
  std::vector<Look> desired_;  // what each terminal cell should show
  std::vector<RowDamage> damage_;
  RowComposer composer_;
  uint64_t bytes_sent_ = 0;
  uint64_t frames_sent_ = 0;
};

}  // namespace term
