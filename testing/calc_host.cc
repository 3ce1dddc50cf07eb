/*
 * Turns a test's short description of a host into a full machine configuration.
 */
#include "testing/calc_host.h"

#include "sim/scenario.h"
#include "testing/screens.h"

namespace testlib {

pc::machine::MachineConfig MachineOf(const CalcHost& host, std::string_view tail) {
  pc::machine::MachineConfig config;
  config.video_mode = host.monochrome ? 7 : 3;
  config.rows = host.rows;
  config.screen = VariedHostScreen(host.rows);
  // Passed on 1-based, as CalcHost holds them.
  config.cursor_col = host.cursor_col;
  config.cursor_row = host.cursor_row;
  config.cursor_start = host.cursor_start;
  config.cursor_end = host.cursor_end;
  // Marks the two scan lines above as deliberately chosen.
  config.cursor_shape_given = true;
  config.mouse_installed = host.mouse;
  config.command_tail = sim::CommandTail(tail);
  return config;
}

}  // namespace testlib
