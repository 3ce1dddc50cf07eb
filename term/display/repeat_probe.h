// The repeat capability (rep) moves the cursor by the terminal's own count
// of what it repeated, so it is held back until the terminal has shown that
// it counts as its entry says: the first frame starts with a blank repeated
// a few times on a row below the first and a request for the cursor's place
// (u7), and only the right answer gives rep back. The screen is cleared in
// the same write, so nothing of it shows.
#pragma once

#include <string>

#include "term/display/terminfo.h"

namespace term {

class RepeatProbe {
 public:
  // Takes the entry's rep away from `caps` until the terminal has shown it.
  void Hold(Terminfo& caps);
  // Appends the probe to `out` when there is a rep to prove, a way to ask,
  // and room for it on a terminal of `rows` x `columns`.
  void Ask(const Terminfo& caps, int rows, int columns, std::string& out);
  // The terminal's answer (0-based): true when it is the one awaited and rep
  // is given back to `caps`. Any other answer means the terminal does not do
  // what its entry says, and characters are written out each time.
  bool Answer(int row, int col, Terminfo& caps);

 private:
  // Where the probe repeats a character, and how many times: on row 1 the
  // answer (ESC [ 1 ; m R) would read as a modified F3.
  static constexpr int kRow = 2;
  static constexpr int kCount = 5;

  std::string unproven_rep_;
  bool awaited_ = false;  // the answer to the probe is awaited
};

}  // namespace term
