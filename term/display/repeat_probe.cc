/*
 * Keeps rep out of the capabilities until a test repeat leaves the cursor where expected, through
 * Hold, then Ask, then Answer.
 */
#include "term/display/repeat_probe.h"

#include <utility>

namespace term {

void RepeatProbe::Hold(Terminfo& caps) {
  unproven_rep_ = std::move(caps.rep);
  caps.rep.clear();
}

void RepeatProbe::Ask(const Terminfo& caps, int rows, int columns, std::string& out) {
  if (unproven_rep_.empty() || caps.u7.empty() || rows <= kRow || columns <= kCount + 1) return;
  Terminfo::Append(out, caps.cup, kRow, 0);
  Terminfo::Append(out, unproven_rep_, ' ', kCount);
  out += caps.u7;
  awaited_ = true;
}

bool RepeatProbe::Answer(int row, int col, Terminfo& caps) {
  if (!awaited_) return false;
  // Cleared before the check, so the first report settles the probe, right or wrong.
  awaited_ = false;
  // Five blanks from column 0 must leave the cursor at column 5.
  if (row != kRow || col != kCount) return false;
  caps.rep = std::move(unproven_rep_);
  return true;
}

}  // namespace term
