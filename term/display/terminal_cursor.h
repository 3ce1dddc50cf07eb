// The terminal's cursor: the PC's shape and colour while a program shows its
// cursor, the user's own given back on every way out.
//
// Whenever the terminal is taken, it is asked for the user's cursor style
// (DECRQSS, answered with the DECSCUSR number) and colour (OSC 12), in the
// same write as the first frame, as the repeat probe asks: nothing waits for
// the answers, which the key decoder hands over as reports, never as keys.
// The PC's shape goes out through the entry's Ss, or DECSCUSR where the
// entry has none but the terminal answered the style question; the PC's
// colour (the colour of the character under the cursor, as the hardware
// cursor has it) through the entry's Cs, or OSC 12 where the entry has none,
// and only where the terminal told its colour. What is given back is what
// the terminal told; a terminal that told no style gets its default style
// (DECSCUSR 0) wherever the PC's shape was set, and one that told no colour
// never had its colour changed.
#pragma once

#include <optional>
#include <string>

#include "pc/palette.h"
#include "term/display/reported_colour.h"
#include "term/display/terminfo.h"

namespace term {

class TerminalCursor {
 public:
  // Which of the two the display may change at all (QUILLA_TERMINFO_OFF's
  // Ss and Cs switch them off, questions included).
  struct Use {
    bool shape = true;
    bool colour = true;
  };

  // `caps` must outlive the cursor.
  void Setup(const Terminfo& caps, Use use);

  // The questions, appended to `out` (when the terminal is taken).
  void Ask(std::string& out) const;
  // The terminal's answers; true when they change what the cursor can show
  // or what is given back.
  bool StyleReported(int style);
  bool ColourReported(const ReportedColour& colour);

  // The PC's cursor shown in `shape` (a DECSCUSR number) and `colour`
  // (none: the user's own), what differs from what the terminal shows
  // appended to `out`.
  void Show(int shape, std::optional<pc::Rgb> colour, std::string& out);
  // The terminal shows the user's cursor again, or its shape is not known
  // (after the terminal was given back and taken again, or the cursor shown
  // again, which may set the shape back).
  void Forget();
  void ForgetShape() { shown_shape_ = -1; }

  // The user's cursor style and colour back: the bytes, for every way out.
  std::string GiveBack() const;

 private:
  // The string that sets the shape: the entry's, or DECSCUSR once the
  // terminal has shown it knows it; empty: none.
  const std::string& ShapeString() const;
  void AppendColour(const std::string& spec, std::string& out) const;

  const Terminfo* caps_ = nullptr;
  Use use_;
  std::optional<int> user_style_;
  std::optional<std::string> user_colour_;   // as an X11 specification
  int shown_shape_ = -1;                     // -1: not known, or the user's
  std::optional<std::string> shown_colour_;  // none: the user's
};

}  // namespace term
