// The machine's screen on a real terminal through ncursesw: code page 437
// glyphs, PC colours, blink and the hardware cursor, in a window onto the
// PC's screen (term/viewport.h) with the host's own cells around it. Only
// cells that changed since the last refresh are drawn.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine/devices.h"
#include "pc/machine/screen.h"
#include "term/host_screen.h"
#include "term/tty_line.h"
#include "term/viewport.h"

namespace term {

class CursesDisplay final : public pc::machine::Display {
 public:
  // The smallest terminal that shows anything: below it a message asks for
  // a larger window (or the quit key).
  static constexpr int kMinColumns = 40;
  static constexpr int kMinRows = 12;

  struct Options {
    FILE* out = nullptr;  // the terminal, or any sink (benchmarks)
    FILE* in = nullptr;
    std::string term_type;  // empty: $TERM
    bool utf8 = true;       // the locale is UTF-8 (otherwise its own characters, else stand-ins)
    bool mouse = false;     // ask the terminal for mouse reports
    std::string program_name = "program";
    // A sink has no window size: the size to assume (0: ask the terminal).
    int fixed_rows = 0;
    int fixed_columns = 0;
    // The terminal's input, read while the terminal is too small to show
    // anything: what is typed then is dropped, the quit key still acts.
    TtyLine* line = nullptr;
    std::string quit_key = "Ctrl-\\";  // named in that message
    // The screen the program pops up over: the host's own cells, drawn around
    // the PC's screen and where it still shows them, and its place on them.
    const HostScreen* host = nullptr;
  };

  explicit CursesDisplay(Options options);
  ~CursesDisplay() override;
  CursesDisplay(const CursesDisplay&) = delete;
  CursesDisplay& operator=(const CursesDisplay&) = delete;

  // The screen the machine starts with. While the program leaves it as it
  // is (and does not wait for input) the terminal is not taken, so that a
  // program that ends at once leaves no trace.
  void SetStartView(const pc::machine::VideoView& view);

  void Present(const pc::machine::VideoView& view) override;

  // Takes the terminal now and shows the last screen.
  void Activate();
  // After SIGWINCH: takes the new size and draws everything again.
  void Resize();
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
  // How many changed cells the last refresh drew.
  int last_cells_drawn() const { return last_cells_drawn_; }

 private:
  using Frame = pc::machine::Screen;

  // What one terminal cell shows.
  struct Cell {
    enum Kind : uint8_t {
      kPc,       // a PC cell: `ch` in `attr`
      kHost,     // the host's own cell
      kHostGap,  // a space in the host cell's colours (half a wide character)
      kCovered,  // the right half of the wide character drawn on its left
      kEmpty,    // nothing known: a blank
    };
    Kind kind = kEmpty;
    uint8_t ch = 0;
    uint8_t attr = 0;
    const HostCell* host = nullptr;
    bool operator==(const Cell&) const = default;
  };

  void Start();
  void Finish(bool back_to_start);
  void PlaceWindow();
  void Draw();
  std::vector<Cell> Compose() const;
  void DrawCell(int row, int col, const Cell& cell);
  void DrawHostCell(int row, int col, const HostCell& host, bool gap);
  void DrawCursor();
  bool TooSmall() const;
  void WaitWhileTooSmall();
  void ShowTooSmall();
  void TakeWindowSize();
  void WriteRaw(const std::string& bytes);
  short PairFor(int fg, int bg) const;
  short HostPair(int fg, int bg);
  int TerminalColour(int colour) const;

  Options options_;
  bool active_ = false;
  bool stopped_ = false;
  void* screen_ = nullptr;  // the ncurses SCREEN
  int out_fd_ = -1;
  termios saved_modes_{};
  bool have_modes_ = false;
  bool alternate_screen_ = true;       // the terminal keeps the host's screen for us
  int colours_ = 0;                    // 0: no colours; 8 or 16
  std::array<wchar_t, 256> glyphs_{};  // what each byte shows; 0: a stand-in
  std::string cursor_shape_cap_;       // Ss, if the terminal has it
  std::string cursor_reset_cap_;       // Se
  int shown_shape_ = -1;
  bool shown_visible_ = true;
  bool have_start_ = false;
  Frame start_;
  Frame latest_;
  Frame followed_;  // the frame the window last followed
  bool have_latest_ = false;
  Axis columns_;
  Axis rows_;
  std::vector<Cell> shown_;  // what the terminal shows; empty: nothing known
  std::map<std::pair<int, int>, short> host_pairs_;
  int next_host_pair_ = 0;
  int last_cells_drawn_ = 0;
};

}  // namespace term
