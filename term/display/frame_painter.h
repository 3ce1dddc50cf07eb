// What one frame sends: the terminal brought from what it shows to what it
// should show, looking only at the cells each row's damage range covers.
// Each run of changed cells goes out in the cheapest way the terminal
// offers, counted in bytes: a move (absolute or relative) to its start, or
// the unchanged cells before it written again when that is cheaper; a
// character repeated; blanks erased, or the rest of the line; lines that
// moved scrolled in a scroll region, and cells that moved along a row
// inserted or deleted, when that costs less than drawing them again.
#pragma once

#include <climits>
#include <vector>

#include "term/display/terminal_writer.h"

namespace term {

// The columns of one row that may have changed.
struct RowDamage {
  int first = INT_MAX;
  int last = -1;

  bool empty() const { return last < first; }
  void Add(int from, int to) {
    if (from < first) first = from;
    if (to > last) last = to;
  }
};

// Brings the terminal to `desired` (rows x columns of the writer, row after
// row) wherever `damage` (one entry a row) says a cell may differ.
void PaintFrame(TerminalWriter& writer, const std::vector<Look>& desired,
                const std::vector<RowDamage>& damage);

}  // namespace term
