// term_frames: calc or orderform exactly as on a terminal (the first
// argument names the program, the rest is its command line), writing each
// frame the terminal is sent to the file QUILLA_FRAME_LOG names: how many
// bytes the terminal had been sent by the end of the frame, then the PC's
// screen it shows. The pty tests render the terminal's bytes with a
// terminal emulator and compare every frame with it. Delays take no real
// time (the clock jumps ahead), as in a headless run.
//
// A record: the byte count (8 bytes, little-endian), the video mode, rows,
// columns, the cursor's column and row and whether it shows (a byte each),
// then rows x columns cells of character and attribute.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/terminal_run.h"
#include "calc/calc_main.h"
#include "orderform/orderform_main.h"
#include "pc/machine/screen.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: term_frames calc|orderform [ARGUMENT...]\n");
    return 2;
  }
  term::FrontEndProgram program;
  apps::TerminalMain main_of_program = nullptr;
  if (std::strcmp(argv[1], "calc") == 0) {
    program.name = "calc";
    main_of_program = &calc::Main;
    program.dos_path = "C:\\QUILLA\\CALC.EXE";
    program.pops_up = true;
  } else {
    program.name = "orderform";
    main_of_program = &orderform::Main;
    program.dos_path = "C:\\QUILLA\\ORDERFRM.EXE";
    program.reports_printer = true;
  }
  // A beep's delays pass at once, so that a long session takes seconds.
  program.instant_delays = true;
  FILE* log = nullptr;
  if (const char* path = std::getenv("QUILLA_FRAME_LOG")) log = std::fopen(path, "wb");
  if (log != nullptr) {
    program.on_frame = [log](const pc::machine::Screen& screen, uint64_t bytes) {
      unsigned char head[14];
      for (int i = 0; i < 8; ++i) head[i] = static_cast<unsigned char>(bytes >> (8 * i));
      head[8] = screen.mode;
      head[9] = static_cast<unsigned char>(screen.rows);
      head[10] = static_cast<unsigned char>(screen.columns);
      head[11] = static_cast<unsigned char>(screen.cursor_col);
      head[12] = static_cast<unsigned char>(screen.cursor_row);
      head[13] = screen.cursor_visible ? 1 : 0;
      std::fwrite(head, 1, sizeof head, log);
      std::fwrite(screen.cells.data(), 1, screen.cells.size(), log);
      std::fflush(log);
    };
  }
  // The program sees its own name as argv[0], as on a terminal.
  const int code = apps::RunOnTerminal(program, main_of_program, argc - 1, argv + 1);
  if (log != nullptr) std::fclose(log);
  return code;
}
