// The writer's attributes and colours: the cheapest way from the style in
// force to the one a cell wants (a reset, sgr, or only what changes).
#include <string>
#include <utility>

#include "term/display/terminal_writer.h"

namespace term {
namespace {

// The attributes that have a capability of their own to turn them on.
constexpr std::pair<uint8_t, std::string Terminfo::*> kAttributeCaps[] = {
    {Style::kBold, &Terminfo::bold},       {Style::kDim, &Terminfo::dim},
    {Style::kItalic, &Terminfo::sitm},     {Style::kUnderline, &Terminfo::smul},
    {Style::kBlink, &Terminfo::blink},     {Style::kReverse, &Terminfo::rev},
    {Style::kInvisible, &Terminfo::invis},
};

// Whether `s` holds an ECMA-48 "select graphic rendition" whose first
// parameter is the reset (CSI m, CSI 0 m, CSI 0 ; ...): the standard reset,
// which also gives back the default colours.
bool HasSgrReset(const std::string& s) {
  // Each CSI in the string is tried, since the reset may follow other sequences. Only the first
  // parameter counts: CSI 0;10m is a reset, CSI 10m is not.
  for (size_t i = s.find("\x1b["); i != std::string::npos; i = s.find("\x1b[", i + 1)) {
    size_t j = i + 2;
    if (j < s.size() && s[j] == 'm') return true;
    if (j + 1 < s.size() && s[j] == '0' && (s[j + 1] == 'm' || s[j + 1] == ';')) return true;
  }
  return false;
}

// An empty part must count as not found: find would match it anywhere, and on a terminal without
// rmacs sgr0 would seem to end the line-drawing set.
bool Contains(const std::string& s, const std::string& part) {
  return !part.empty() && s.find(part) != std::string::npos;
}

}  // namespace

void TerminalWriter::LearnStyles() {
  sgr0_resets_colours_ = HasSgrReset(caps_.sgr0);
  sgr0_ends_acs_ = Contains(caps_.sgr0, caps_.rmacs);
  rmul_resets_ = HasSgrReset(caps_.rmul) || caps_.rmul == caps_.sgr0;
  if (!caps_.sgr.empty()) {
    // The ninth sgr parameter asks for the line-drawing set. If 0 and 1 there give different
    // strings, sgr switches that set too, and AppendStyle has to track it.
    const int off[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int on[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::string a;
    std::string b;
    Terminfo::AppendSgr(a, caps_.sgr, off);
    Terminfo::AppendSgr(b, caps_.sgr, on);
    sgr_sets_acs_ = a != b;
  }
}

Style TerminalWriter::Showable(Style style) const {
  for (const auto& [flag, cap] : kAttributeCaps) {
    if ((caps_.*cap).empty()) style.flags &= static_cast<uint8_t>(~flag);
  }
  if (caps_.colors == 0) {
    style.fg = -1;
    style.bg = -1;
  }
  return style;
}

// --- Attributes and colours ------------------------------------------------------

void TerminalWriter::AppendOn(uint8_t flags, std::string& out) const {
  for (const auto& [flag, cap] : kAttributeCaps) {
    if (flags & flag) out += caps_.*cap;
  }
}

void TerminalWriter::AppendColour(bool foreground, int colour, std::string& out) const {
  const std::string& cap = foreground ? caps_.setaf : caps_.setab;
  std::vector<std::string>& cache = foreground ? setaf_cache_ : setab_cache_;
  if (colour < 0 || colour >= 256) {
    Terminfo::Append(out, cap, colour);
    return;
  }
  if (cache.empty()) cache.resize(256);
  std::string& text = cache[static_cast<size_t>(colour)];
  if (text.empty()) text = Terminfo::Format(cap, colour);
  out += text;
}

void TerminalWriter::AppendColours(const Style& to, std::string& out) const {
  if (to.fg >= 0) AppendColour(true, to.fg, out);
  if (to.bg >= 0) AppendColour(false, to.bg, out);
}

const std::string& TerminalWriter::Sgr(uint8_t flags, bool acs) const {
  // Seven flag bits and the line-drawing bit give keys 0 to 255: flags 5 with the set on is 5 * 2
  // + 1 = 11. Italic has no place among the nine parameters, so the caller adds sitm itself.
  const size_t key = static_cast<size_t>(flags & 0x7F) * 2 + (acs ? 1 : 0);
  if (sgr_cache_.empty()) {
    sgr_cache_.resize(256);
    sgr_made_.assign(256, false);
  }
  if (!sgr_made_[key]) {
    const int p[9] = {0,
                      (flags & Style::kUnderline) ? 1 : 0,
                      (flags & Style::kReverse) ? 1 : 0,
                      (flags & Style::kBlink) ? 1 : 0,
                      (flags & Style::kDim) ? 1 : 0,
                      (flags & Style::kBold) ? 1 : 0,
                      (flags & Style::kInvisible) ? 1 : 0,
                      0,
                      acs ? 1 : 0};
    Terminfo::AppendSgr(sgr_cache_[key], caps_.sgr, p);
    sgr_made_[key] = true;
  }
  return sgr_cache_[key];
}

// May return false after it has already appended to `out`, for example rmul before it turns out
// that op is missing, so the caller must then throw the text away.
bool TerminalWriter::Incremental(const Style& from, const Style& to, std::string& out) const {
  const uint8_t off = from.flags & static_cast<uint8_t>(~to.flags);
  if (off & ~Style::kUnderline) return false;  // only a reset ends those
  if (off & Style::kUnderline) {
    if (caps_.rmul.empty() || rmul_resets_) return false;
    out += caps_.rmul;
  }
  AppendOn(to.flags & static_cast<uint8_t>(~from.flags), out);
  if (to.fg == from.fg && to.bg == from.bg) return true;
  if ((to.fg < 0 && from.fg >= 0) || (to.bg < 0 && from.bg >= 0)) {
    // The default colours come back only both together.
    if (caps_.op.empty()) return false;
    // op drops both colours, so one that is still wanted is sent again: from foreground 1 on
    // background 4 to foreground 1 on the default, this gives op and then setaf for 1.
    out += caps_.op;
    AppendColours(to, out);
    return true;
  }
  if (to.fg != from.fg) AppendColour(true, to.fg, out);
  if (to.bg != from.bg) AppendColour(false, to.bg, out);
  return true;
}

// Builds up to three complete ways and keeps the shortest. `acs` goes in as the state before and
// comes out as the state after the chosen way, because sgr0 and sgr may change the line-drawing
// set while the incremental way leaves it alone.
void TerminalWriter::AppendStyle(const Style& from, bool from_known, const Style& to,
                                 std::string& out, int8_t& acs) const {
  // The reset, then what `to` has.
  std::string best = caps_.sgr0;
  AppendOn(to.flags, best);
  if (!sgr0_resets_colours_ && (to.fg < 0 || to.bg < 0)) best += caps_.op;
  AppendColours(to, best);
  int8_t best_acs = sgr0_ends_acs_ ? 0 : acs;
  // sgr sets every attribute at once (and the line-drawing set with it).
  if (!caps_.sgr.empty()) {
    // A copy, so that the additions below do not get into the cache. An unknown line-drawing state
    // is asked for as off, and is known to be off afterwards if sgr sets it.
    std::string s = Sgr(to.flags, acs == 1);
    if (to.flags & Style::kItalic) s += caps_.sitm;
    if (!HasSgrReset(s) && (to.fg < 0 || to.bg < 0)) s += caps_.op;
    AppendColours(to, s);
    if (s.size() < best.size()) {
      best = std::move(s);
      best_acs = sgr_sets_acs_ ? static_cast<int8_t>(acs == 1 ? 1 : 0) : acs;
    }
  }
  if (from_known) {
    std::string s;
    // On equal length the incremental way wins. From bold to bold and underlined, a four-byte smul
    // beats a three-byte sgr0 followed by four-byte bold and smul, 11 bytes in all.
    if (Incremental(from, to, s) && s.size() <= best.size()) {
      best = std::move(s);
      best_acs = acs;
    }
  }
  out += best;
  acs = best_acs;
}

int TerminalWriter::SetStyle(const Style& style, bool measure) {
  if (pen_.style_known && pen_.style == style) return 0;
  scratch_.clear();
  int8_t acs = pen_.acs;
  AppendStyle(pen_.style, pen_.style_known, style, scratch_, acs);
  const int cost = static_cast<int>(scratch_.size());
  if (measure) return cost;
  out_ += scratch_;
  pen_.style = style;
  pen_.style_known = true;
  pen_.acs = acs;
  return cost;
}

void TerminalWriter::ResetAttributes() {
  out_ += caps_.sgr0;
  pen_.style = Style{};
  // When sgr0 may leave colours standing, the pen cannot claim the default style. Marked as
  // unknown, it makes the next SetStyle send a full way instead of an incremental one.
  pen_.style_known = sgr0_resets_colours_ || caps_.colors == 0;
  if (sgr0_ends_acs_) pen_.acs = 0;
}

}  // namespace term
