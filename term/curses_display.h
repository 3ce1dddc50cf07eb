// The machine's screen on a real terminal through ncursesw: the text cells at
// the top left, code page 437 glyphs, PC colours, blink and the hardware
// cursor. Only cells that changed since the last refresh are drawn.
#pragma once

#include <termios.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/machine/devices.h"
#include "pc/machine/screen.h"

namespace term {

class CursesDisplay final : public pc::machine::Display {
 public:
  struct Options {
    FILE* out = nullptr;  // the terminal, or any sink (benchmarks)
    FILE* in = nullptr;
    std::string term_type;  // empty: $TERM
    bool utf8 = true;       // the locale can show the glyphs
    bool mouse = false;     // ask the terminal for mouse reports
    std::string program_name = "program";
    // A sink has no window size: the size to assume (0: ask the terminal).
    int fixed_rows = 0;
    int fixed_columns = 0;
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
  // Gives the terminal back (normal screen, modes, cursor); idempotent.
  void Stop();
  // The terminal bell, for a speaker that has no sound device.
  void Bell();

  bool active() const { return active_; }
  // How many changed cells the last refresh drew.
  int last_cells_drawn() const { return last_cells_drawn_; }

 private:
  using Frame = pc::machine::Screen;

  void Start();
  void Draw();
  bool WaitUntilLargeEnough();
  void ShowTooSmall();
  void WriteRaw(const std::string& bytes);
  short PairFor(int fg, int bg) const;

  Options options_;
  bool active_ = false;
  bool stopped_ = false;
  void* screen_ = nullptr;  // the ncurses SCREEN
  int out_fd_ = -1;
  termios saved_modes_{};
  bool have_modes_ = false;
  int colours_ = 0;               // 0: no colours; 8 or 16
  std::string cursor_shape_cap_;  // Ss, if the terminal has it
  std::string cursor_reset_cap_;  // Se
  int shown_shape_ = -1;
  bool shown_visible_ = true;
  bool have_start_ = false;
  Frame start_;
  Frame latest_;
  bool have_latest_ = false;
  Frame shown_;  // what the terminal shows; empty cells: nothing known
  int last_cells_drawn_ = 0;
};

}  // namespace term
