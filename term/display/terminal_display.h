// The machine's screen on a real terminal: code page 437 glyphs, PC colours,
// blink and the hardware cursor, in a window onto the PC's screen
// (term/viewport.h) with the host's own cells around it.
//
// A frame costs what it must: the rows of video memory that changed since
// the last frame, and in them the first and last changed cell, are all that
// is composed and compared (a frame's damage); what goes out for them is the
// cheapest the terminal's entry offers (term/frame_painter.h), from the
// state the terminal was left in by the last frame; and it goes out in one
// write. While input waits that the program will take at once (a paste), a
// frame is only noted: the screen is drawn once that input is taken.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine/devices.h"
#include "pc/machine/screen.h"
#include "term/display/frame_painter.h"
#include "term/display/terminal_writer.h"
#include "term/display/terminfo.h"
#include "term/display/viewport.h"
#include "term/host/host_screen.h"

namespace term {

class TerminalDisplay final : public pc::machine::Display {
 public:
  // The smallest terminal that shows anything: below it a message asks for
  // a larger window (or the quit key).
  static constexpr int kMinColumns = 40;
  static constexpr int kMinRows = 12;

  struct Options {
    FILE* out = nullptr;    // the terminal, or any sink (benchmarks)
    std::string term_type;  // empty: $TERM
    bool utf8 = true;       // the locale is UTF-8 (otherwise its own characters, else stand-ins)
    bool mouse = false;     // ask the terminal for mouse reports
    bool colours = true;    // false: shown as on a terminal without colours (NO_COLOR)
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

  bool active() const { return active_; }
  // Every byte sent to the terminal so far, and the frames (writes) that
  // carried them.
  uint64_t bytes_sent() const { return bytes_sent_; }
  uint64_t frames_sent() const { return frames_sent_; }

 private:
  using Frame = pc::machine::Screen;

  // Where a terminal cell's content comes from.
  struct Source {
    enum Kind : uint8_t {
      kPc,        // a PC cell the program drew: `ch` in `attr`, the PC's colours
      kPcAsHost,  // a PC cell as the host's screen had it: `ch` in `attr`, the host's look
      kHost,      // the host's own cell
      kHostGap,   // a space in the host cell's colours (half a wide character)
      kCovered,   // the right half of the wide character drawn on its left
      kEmpty,     // nothing known: a blank
    };
    Kind kind = kEmpty;
    uint8_t ch = 0;
    uint8_t attr = 0;
    const HostCell* host = nullptr;
  };

  // Where the probe repeats a character, and how many times.
  static constexpr int kProbeRow = 2;
  static constexpr int kProbeCount = 5;

  void Start();
  void Take(bool probe);
  void Retake();
  void Probe();
  std::string HostScreenBytes();
  void ArmGiveBack();
  void Finish(bool back_to_start);
  void PlaceWindow();
  void Draw();
  void ComposeRow(int row, int from, int to);
  Look LookOf(const Source& source) const;
  Look HostLook(const HostCell& host, bool gap) const;
  void DrawCursor();
  bool TooSmall() const;
  void WaitWhileTooSmall();
  void ShowTooSmall();
  void TakeWindowSize();
  void Send();
  void SendRaw(const std::string& bytes);
  bool SameAsStart(const pc::machine::VideoView& view) const;
  void BuildTables();
  int TerminalColour(int colour) const;

  Options options_;
  std::function<bool()> input_pending_;
  bool active_ = false;
  bool stopped_ = false;
  int out_fd_ = -1;
  termios saved_modes_{};
  bool have_modes_ = false;
  bool modes_owed_ = false;   // the saved modes are to be put back exactly at the end
  bool given_back_ = false;   // the terminal cannot be had (an orphaned process group's)
  std::string unproven_rep_;  // the entry's rep, until the terminal shows it counts right
  bool probing_ = false;      // ... and the answer to the probe is awaited
  std::unique_ptr<Terminfo> caps_;
  std::unique_ptr<TerminalWriter> writer_;
  int term_rows_ = 24;
  int term_columns_ = 80;
  bool alternate_screen_ = true;          // the terminal keeps the host's screen for us
  int colours_ = 0;                       // 0: no colours; 8 or 16 for the PC's cells
  std::array<Look, 256> pc_glyphs_{};     // what each byte shows
  std::array<Style, 256> pc_styles_{};    // each attribute, colour modes
  std::array<Style, 256> mono_styles_{};  // each attribute, video mode 7
  // The same for cells that still show the host's screen.
  std::array<Style, 256> pc_host_styles_{};
  std::array<Style, 256> mono_host_styles_{};
  bool shown_visible_ = true;
  int shown_shape_ = -1;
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
  std::vector<Source> sources_;  // one row's, while it is composed
  uint64_t bytes_sent_ = 0;
  uint64_t frames_sent_ = 0;
};

}  // namespace term
