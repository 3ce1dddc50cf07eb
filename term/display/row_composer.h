// A terminal row composed: where each cell's content comes from (a PC cell
// the program drew, one that still shows the host's screen, the host's own
// cell around the PC's screen or in its place) and so what it should show.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/machine/screen.h"
#include "term/display/cell_look.h"
#include "term/display/look_tables.h"
#include "term/display/viewport.h"
#include "term/host/host_pane.h"

namespace term {

// What a frame's rows are composed from.
struct RowScene {
  const pc::machine::Screen& frame;  // the PC's screen to show
  // The screen the program started over, when it is laid out as `frame`
  // (its cells are compared with the frame's), or none.
  const pc::machine::Screen* start = nullptr;
  const HostPane* pane = nullptr;  // the host's own cells, or none
  const Axis& columns;             // the window onto the PC's screen
  const Axis& rows;
  int terminal_columns = 80;
  // A PC cell the program left as the host had it keeps the host's look.
  bool keep_host_cells = true;
};

class RowComposer {
 public:
  // The terminal's width: how many cells a row has.
  void SetWidth(int columns) { sources_.assign(static_cast<size_t>(columns), Source{}); }

  // Cells [from, to] of terminal row `row` into `out` (the row's first
  // cell); with the host's own cells, the whole row.
  void Compose(const LookTables& looks, const RowScene& scene, int row, int from, int to,
               Look* out);

 private:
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

  static Look LookOf(const LookTables& looks, const Source& source, bool monochrome);

  std::vector<Source> sources_;  // one row's, while it is composed
};

}  // namespace term
