#include "term/display/terminal_cursor.h"

#include <cstdio>

namespace term {
namespace {

// The questions: the status string of DECSCUSR, and the cursor's colour.
// The colour's ends with ST, not BEL: a terminal that knows no OSC then
// shows a few characters (cleared with the screen) instead of ringing.
constexpr const char* kAskStyle = "\x1bP$q q\x1b\\";
constexpr const char* kAskColour = "\x1b]12;?\x1b\\";
// DECSCUSR and OSC 12 for a terminal that answered them but whose entry
// has no string of its own (terminfo's own language, as Ss and Cs are).
const std::string kDecscusr = "\x1b[%p1%d q";
const std::string kOsc12 = "\x1b]12;%p1%s\x07";
// The style a terminal's DECSCUSR 0 sets: its own default.
constexpr int kDefaultStyle = 0;

std::string Specification(unsigned red, unsigned green, unsigned blue, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "rgb:%0*x/%0*x/%0*x", digits, red, digits, green, digits, blue);
  return text;
}

}  // namespace

void TerminalCursor::Setup(const Terminfo& caps, Use use) {
  caps_ = &caps;
  use_ = use;
}

void TerminalCursor::Ask(std::string& out) const {
  if (use_.shape) out += kAskStyle;
  if (use_.colour) out += kAskColour;
}

bool TerminalCursor::StyleReported(int style) {
  if (!use_.shape || user_style_ == style) return false;
  user_style_ = style;
  return true;
}

bool TerminalCursor::ColourReported(const ReportedColour& colour) {
  if (!use_.colour) return false;
  std::string spec = Specification(colour.red, colour.green, colour.blue, 4);
  if (user_colour_ == spec) return false;
  user_colour_ = std::move(spec);
  return true;
}

const std::string& TerminalCursor::ShapeString() const {
  static const std::string kNone;
  if (!use_.shape) return kNone;
  if (!caps_->Ss.empty()) return caps_->Ss;
  return user_style_ ? kDecscusr : kNone;
}

void TerminalCursor::AppendColour(const std::string& spec, std::string& out) const {
  Terminfo::AppendText(out, caps_->Cs.empty() ? kOsc12 : caps_->Cs, spec);
}

void TerminalCursor::Show(int shape, std::optional<pc::Rgb> colour, std::string& out) {
  const std::string& shape_string = ShapeString();
  if (!shape_string.empty() && shape != shown_shape_) {
    Terminfo::Append(out, shape_string, shape);
    shown_shape_ = shape;
  }
  // The colour only where the terminal told its own, which is given back.
  if (!user_colour_) return;
  std::optional<std::string> wanted;
  if (colour) wanted = Specification(colour->r, colour->g, colour->b, 2);
  if (wanted == shown_colour_) return;
  AppendColour(wanted ? *wanted : *user_colour_, out);
  shown_colour_ = std::move(wanted);
}

void TerminalCursor::Forget() {
  shown_shape_ = -1;
  shown_colour_.reset();
}

std::string TerminalCursor::GiveBack() const {
  std::string out;
  const std::string& shape_string = ShapeString();
  if (!shape_string.empty())
    Terminfo::Append(out, shape_string, user_style_.value_or(kDefaultStyle));
  if (user_colour_) AppendColour(*user_colour_, out);
  return out;
}

}  // namespace term
