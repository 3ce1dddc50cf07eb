/*
 * Turns wishes such as "cursor here, this style, this character" into the shortest bytes the
 * terminal's entry offers, collected in out_. Beside the output it keeps a model of the terminal:
 * shown_ has the look of each cell, pen_ the cursor, style and line-drawing state. The cost
 * functions, and MoveTo and SetStyle when measuring, only price a step; the others send it and
 * change the model to match. The order for a cell is move, style, then character, since a move may
 * reset the style. Save and Restore let a caller try one way of drawing and take it back.
 */
#include "term/display/terminal_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "term/look/glyphs.h"

namespace term {
namespace {

// The price of what the terminal cannot do. MoveTo adds up to two of these to a length and
// compares the sum, so the value must leave room for that in an int.
constexpr int kNone = CapabilityCost::kNone;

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
  // Every sequence in the string is looked at, so a reset behind a character set switch is found
  // too. "ESC [ 0 ; 1 m" counts; "ESC [ 1 ; 0 m" and "ESC [ 01 m" do not.
  for (size_t i = s.find("\x1b["); i != std::string::npos; i = s.find("\x1b[", i + 1)) {
    size_t j = i + 2;
    if (j < s.size() && s[j] == 'm') return true;
    if (j + 1 < s.size() && s[j] == '0' && (s[j + 1] == 'm' || s[j + 1] == ';')) return true;
  }
  return false;
}

// An empty part would be found in any string, and a capability the entry lacks would then pass for
// one that is contained.
bool Contains(const std::string& s, const std::string& part) {
  return !part.empty() && s.find(part) != std::string::npos;
}

int Repeated(const std::string& one, int count) {
  return one.empty() ? kNone : static_cast<int>(one.size()) * count;
}

}  // namespace

Look Look::Char(std::string_view bytes, Style style, bool wide) {
  Look look;
  look.kind = kChar;
  look.wide = wide;
  // Longer input is cut to the array. The bytes left over stay zero, which SameLook relies on when
  // it compares the whole array.
  look.length = static_cast<uint8_t>(std::min(bytes.size(), look.bytes.size()));
  std::memcpy(look.bytes.data(), bytes.data(), look.length);
  look.blank = bytes == " ";
  look.style = style;
  return look;
}

Look Look::Blank(Style style) {
  return Char(" ", style);
}

Look Look::Acs(char letter, Style style) {
  Look look;
  look.kind = kAcs;
  look.length = 1;
  look.bytes[0] = letter;
  look.style = style;
  return look;
}

Look Look::Text(const std::string* text, Style style, bool wide) {
  Look look;
  look.kind = kText;
  // Only the pointer is kept, and Put copies the look into shown_, so the string must outlive the
  // writer's model and its snapshots.
  look.text = text;
  look.wide = wide;
  look.style = style;
  return look;
}

Look Look::Covered() {
  Look look;
  look.kind = kCovered;
  return look;
}

bool SameLook(const Look& a, const Look& b) {
  // An unknown cell equals nothing, not even another unknown one, so a cell in doubt always counts
  // as different.
  if (a.kind != b.kind || a.kind == Look::kUnknown) return false;
  // The style of a covered half does not matter: the wide character on its left paints it.
  if (a.kind == Look::kCovered) return true;
  if (a.wide != b.wide || a.blank != b.blank) return false;
  if (a.kind == Look::kText) {
    if (*a.text != *b.text) return false;
  } else {
    // The four bytes at once (those not used are zero).
    uint32_t x = 0;
    uint32_t y = 0;
    std::memcpy(&x, a.bytes.data(), sizeof x);
    std::memcpy(&y, b.bytes.data(), sizeof y);
    if (x != y || a.length != b.length) return false;
  }
  if (!a.blank) return a.style == b.style;
  // A blank shows its paper: the background, or under reverse video the
  // foreground (brightened by bold or dimmed).
  const uint8_t fa = a.style.flags & kPaperFlags;
  if (fa != (b.style.flags & kPaperFlags)) return false;
  if (fa & Style::kReverse) {
    return a.style.fg == b.style.fg && (a.style.flags & (Style::kBold | Style::kDim)) ==
                                           (b.style.flags & (Style::kBold | Style::kDim));
  }
  // Without paper flags the ink of a space is not seen: a space in 7 on 4 and one in 1 on 4 are
  // the same look.
  return a.style.bg == b.style.bg;
}

// The cost objects get addresses inside the caller's `caps`, so it must stay alive and in place
// while the writer is used. A size below 1 is raised to 1, so the grid is never empty.
TerminalWriter::TerminalWriter(const Terminfo& caps, int rows, int columns)
    : caps_(caps),
      rows_(std::max(rows, 1)),
      columns_(std::max(columns, 1)),
      hpa_(&caps.hpa),
      vpa_(&caps.vpa),
      cub_(&caps.cub),
      cuf_(&caps.cuf),
      cuu_(&caps.cuu),
      cud_(&caps.cud),
      ech_(&caps.ech),
      ich_(&caps.ich),
      dch_(&caps.dch),
      indn_(&caps.indn),
      rin_(&caps.rin) {
  shown_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(columns_), Look{});
  cup_lengths_.assign(shown_.size(), 0);
  CapabilitiesChanged();
  sgr0_resets_colours_ = HasSgrReset(caps_.sgr0);
  // When the reset also leaves the line-drawing set, pen_.acs must follow it, or a later character
  // would be sent in the wrong set.
  sgr0_ends_acs_ = Contains(caps_.sgr0, caps_.rmacs);
  // An rmul that is really a full reset would take the other attributes and the colours with it,
  // so Incremental must not use it to end underline alone.
  rmul_resets_ = HasSgrReset(caps_.rmul) || caps_.rmul == caps_.sgr0;
  if (!caps_.sgr.empty()) {
    const int off[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int on[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::string a;
    std::string b;
    Terminfo::AppendSgr(a, caps_.sgr, off);
    Terminfo::AppendSgr(b, caps_.sgr, on);
    // The two expansions differ only in the ninth parameter, the line-drawing set. Equal results
    // mean that this sgr leaves the set as it was.
    sgr_sets_acs_ = a != b;
  }
  // acsc pairs a letter of the line-drawing set with the terminal's own.
  for (size_t i = 0; i + 1 < caps_.acsc.size(); i += 2) {
    // A letter without a pair keeps 0 in the map, which makes Put use the fallback character. A
    // last letter without a partner is ignored.
    const unsigned char letter = static_cast<unsigned char>(caps_.acsc[i]);
    if (letter < acs_map_.size()) acs_map_[letter] = caps_.acsc[i + 1];
  }
}

void TerminalWriter::CapabilitiesChanged() {
  // Only what is derived from rep is worked out again here; the constructor's other flags and the
  // caches for colours and sgr stay.
  rep_fits_ = false;
  rep_lengths_.clear();
  if (!caps_.rep.empty()) {
    // Usable for any character (UTF-8 ones too) when it prints the
    // character itself, then a sequence that depends on the count alone.
    const std::string a = Terminfo::Format(caps_.rep, 'A', 5);
    const std::string b = Terminfo::Format(caps_.rep, 'B', 5);
    // "A ESC [ 4 b" and "B ESC [ 4 b" pass: the tails are equal. Repeat depends on this, as it
    // sends the real character itself and then the tail of the expansion made for 'A'.
    rep_fits_ = a.size() > 1 && a.size() == b.size() && a[0] == 'A' && b[0] == 'B' &&
                a.compare(1, std::string::npos, b, 1, std::string::npos) == 0 &&
                a.find('A', 1) == std::string::npos;
  }
}

void TerminalWriter::SetSize(int rows, int columns) {
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  shown_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(columns_), Look{});
  // The lengths are indexed by row times width, so those of the old width would belong to other
  // cells.
  cup_lengths_.assign(shown_.size(), 0);
  pen_.row = -1;
  pen_.col = -1;
}

void TerminalWriter::Forget() {
  std::fill(shown_.begin(), shown_.end(), Look{});
  // With the row unknown, MoveTo has only cup and home to choose from. The style is kept, as is
  // the size.
  pen_.row = -1;
  pen_.col = -1;
}

Style TerminalWriter::Showable(Style style) const {
  for (const auto& [flag, cap] : kAttributeCaps) {
    // Styles that differ only in what the terminal lacks become equal here, so no bytes are spent
    // on the difference.
    if ((caps_.*cap).empty()) style.flags &= static_cast<uint8_t>(~flag);
  }
  if (caps_.colors == 0) {
    style.fg = -1;
    style.bg = -1;
  }
  return style;
}

// --- Moving ----------------------------------------------------------------------

int TerminalWriter::CupCost(int row, int col) const {
  const size_t i =
      static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(col);
  if (i >= cup_lengths_.size())
    return static_cast<int>(Terminfo::Format(caps_.cup, row, col).size());
  // Zero means not measured yet, so the length is stored plus one: a cup of 7 bytes is kept as 8.
  // The cap at 255 keeps it within a byte.
  if (cup_lengths_[i] == 0) {
    cup_lengths_[i] = static_cast<uint8_t>(
        std::min<size_t>(Terminfo::Format(caps_.cup, row, col).size() + 1, 255));
  }
  return cup_lengths_[i] - 1;
}

int TerminalWriter::Steps(const std::string& one, const CapabilityCost& many_cost,
                          const std::string& many, int n, std::string* out) const {
  // For two columns right, "ESC [ C" twice is 6 bytes and "ESC [ 2 C" is 4, so the counted form
  // wins; for one column it is 3 against 4. On a tie the single steps are sent. With no `out` the
  // call only measures.
  const int ones = Repeated(one, n);
  const int once = many.empty() ? kNone : many_cost.Of(n);
  if (out != nullptr && std::min(ones, once) < kNone) {
    if (ones <= once) {
      for (int i = 0; i < n; ++i) *out += one;
    } else {
      Terminfo::Append(*out, many, n);
    }
  }
  return std::min(ones, once);
}

int TerminalWriter::Horizontal(int from, int to, std::string* out) const {
  if (to == from) return 0;
  return to < from ? Steps(caps_.cub1, cub_, caps_.cub, from - to, out)
                   : Steps(caps_.cuf1, cuf_, caps_.cuf, to - from, out);
}

int TerminalWriter::Vertical(int from, int to, std::string* out) const {
  if (to == from) return 0;
  return to < from ? Steps(caps_.cuu1, cuu_, caps_.cuu, from - to, out)
                   : Steps(caps_.cud1, cud_, caps_.cud, to - from, out);
}

// Returns the cost in bytes; with `measure` neither the output nor the pen changes.
int TerminalWriter::MoveTo(int row, int col, bool measure) {
  if (pen_.row == row && pen_.col == col) return 0;
  // Some terminals may not move with attributes on: those go first.
  const bool reset = !caps_.msgr && pen_.style_known && pen_.style.flags != 0;
  // This reset leaves the pen without the style it had, so SetStyle belongs after the move, not
  // before it.
  const int reset_cost = reset ? static_cast<int>(caps_.sgr0.size()) : 0;
  const bool row_known = pen_.row >= 0;
  // The row can be known while the column is not: Advance leaves it so at the right margin. Then
  // only ways that set the column absolutely (cup, hpa, cr, home) may be used.
  const bool col_known = row_known && pen_.col >= 0;
  enum Way { kCup, kHpa, kRelative, kCr, kVpa, kHpaVertical, kHome };
  int best = kNone;
  Way way = kCup;
  const auto consider = [&](Way w, int cost) {
    // Strictly less: on a tie the way considered first stays, and a sum that contains kNone can
    // never win.
    if (cost < best) {
      best = cost;
      way = w;
    }
  };
  const int hpa = caps_.hpa.empty() ? kNone : hpa_.Of(col);
  consider(kCup, caps_.cup.empty() ? kNone : CupCost(row, col));
  if (row_known && pen_.row == row) consider(kHpa, hpa);
  // From (10, 40) to (10, 42) with the usual ANSI sequences, cup takes 8 bytes, hpa 5 and two
  // columns right 4, so the relative move is sent.
  if (col_known)
    consider(kRelative, Vertical(pen_.row, row, nullptr) + Horizontal(pen_.col, col, nullptr));
  if (row_known && !caps_.cr.empty()) {
    consider(kCr, static_cast<int>(caps_.cr.size()) + Vertical(pen_.row, row, nullptr) +
                      Horizontal(0, col, nullptr));
  }
  if (col_known && !caps_.vpa.empty())
    consider(kVpa, vpa_.Of(row) + Horizontal(pen_.col, col, nullptr));
  if (row_known && hpa < kNone) consider(kHpaVertical, hpa + Vertical(pen_.row, row, nullptr));
  if (!caps_.home.empty()) {
    consider(kHome, static_cast<int>(caps_.home.size()) + Vertical(0, row, nullptr) +
                        Horizontal(0, col, nullptr));
  }
  if (measure) return best + reset_cost;
  if (reset) ResetAttributes();
  std::string& out = out_;
  // Each way sends the same pieces it was priced with; Vertical and Horizontal choose between
  // single steps and a count again, from the same numbers.
  switch (way) {
    case kCup:
      Terminfo::Append(out, caps_.cup, row, col);
      break;
    case kHpa:
      Terminfo::Append(out, caps_.hpa, col);
      break;
    case kRelative:
      Vertical(pen_.row, row, &out);
      Horizontal(pen_.col, col, &out);
      break;
    case kCr:
      out += caps_.cr;
      Vertical(pen_.row, row, &out);
      Horizontal(0, col, &out);
      break;
    case kVpa:
      Terminfo::Append(out, caps_.vpa, row);
      Horizontal(pen_.col, col, &out);
      break;
    case kHpaVertical:
      Terminfo::Append(out, caps_.hpa, col);
      Vertical(pen_.row, row, &out);
      break;
    case kHome:
      out += caps_.home;
      Vertical(0, row, &out);
      Horizontal(0, col, &out);
      break;
  }
  pen_.row = row;
  pen_.col = col;
  return best + reset_cost;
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
  // Each colour is expanded once and then copied, as colours are sent far more often than there
  // are different ones.
  if (cache.empty()) cache.resize(256);
  std::string& text = cache[static_cast<size_t>(colour)];
  if (text.empty()) text = Terminfo::Format(cap, colour);
  out += text;
}

void TerminalWriter::AppendColours(const Style& to, std::string& out) const {
  // A negative colour is the terminal's default, for which nothing is sent: the caller must have
  // brought the defaults back before, by a reset or op.
  if (to.fg >= 0) AppendColour(true, to.fg, out);
  if (to.bg >= 0) AppendColour(false, to.bg, out);
}

const std::string& TerminalWriter::Sgr(uint8_t flags, bool acs) const {
  // Seven flag bits and the line-drawing state give 256 keys: flags 3 with line drawing is entry
  // 7. An expansion may be empty, hence the separate record of which were made.
  const size_t key = static_cast<size_t>(flags & 0x7F) * 2 + (acs ? 1 : 0);
  if (sgr_cache_.empty()) {
    sgr_cache_.resize(256);
    sgr_made_.assign(256, false);
  }
  if (!sgr_made_[key]) {
    // The order is that of terminfo's nine sgr parameters. Italic has no place among them, so
    // AppendStyle adds sitm itself.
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

// The shortest change from a known style without a reset. When it returns false, `out` may already
// hold part of a change and must be thrown away.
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
    // op drops both colours, so the one that stays is sent again: from 7 on 4 to 7 on the default
    // goes op, then setaf 7.
    out += caps_.op;
    AppendColours(to, out);
    return true;
  }
  if (to.fg != from.fg) AppendColour(true, to.fg, out);
  if (to.bg != from.bg) AppendColour(false, to.bg, out);
  return true;
}

void TerminalWriter::AppendStyle(const Style& from, bool from_known, const Style& to,
                                 std::string& out, int8_t& acs) const {
  // The reset, then what `to` has.
  std::string best = caps_.sgr0;
  AppendOn(to.flags, best);
  // op must come before the colours, since it would wipe out one already set.
  if (!sgr0_resets_colours_ && (to.fg < 0 || to.bg < 0)) best += caps_.op;
  AppendColours(to, best);
  int8_t best_acs = sgr0_ends_acs_ ? 0 : acs;
  // sgr sets every attribute at once (and the line-drawing set with it).
  if (!caps_.sgr.empty()) {
    // Line drawing is asked for if it is on now, so that a style change within a box does not cost
    // another smacs.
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
    // On a tie the incremental change wins, as it leaves the line-drawing state alone.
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
  // A copy, so that measuring does not alter the pen's state.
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
  // If the reset may leave colours behind, the style counts as unknown, and the next SetStyle
  // cannot build on it with an incremental change.
  pen_.style_known = sgr0_resets_colours_ || caps_.colors == 0;
  if (sgr0_ends_acs_) pen_.acs = 0;
}

// --- Characters --------------------------------------------------------------------

void TerminalWriter::SetLineDrawing(bool on) {
  if (on) {
    // The state can also be neither 0 nor 1, that is unknown; then the switch is sent in either
    // direction.
    if (pen_.acs != 1) {
      out_ += caps_.smacs;
      pen_.acs = 1;
    }
  } else if (pen_.acs != 0) {
    out_ += caps_.rmacs;
    pen_.acs = 0;
  }
}

int TerminalWriter::PutCost(const Look& look) const {
  switch (look.kind) {
    case Look::kAcs: {
      // This must make the same choice as Put, or the prices are wrong. With a smacs of 3 bytes
      // the first line character costs 4 and the next one 1. The style is not included.
      const bool drawn =
          acs_map_[static_cast<unsigned char>(look.bytes[0]) & 0x7F] != 0 && !caps_.smacs.empty();
      const int shift = drawn ? (pen_.acs != 1 ? static_cast<int>(caps_.smacs.size()) : 0)
                              : (pen_.acs != 0 ? static_cast<int>(caps_.rmacs.size()) : 0);
      return 1 + shift;
    }
    case Look::kChar:
      return look.length + (pen_.acs != 0 ? static_cast<int>(caps_.rmacs.size()) : 0);
    case Look::kText:
      return static_cast<int>(look.text->size()) +
             (pen_.acs != 0 ? static_cast<int>(caps_.rmacs.size()) : 0);
    case Look::kUnknown:
    case Look::kCovered:
      break;
  }
  return 0;
}

void TerminalWriter::Damage(int row, int col) {
  Look* cells = ShownRow(row);
  // Overwriting one half of a wide character spoils the other, which becomes unknown. This reads
  // the old content of the cell, so it must be called before the cell is written.
  if (cells[col].kind == Look::kCovered && col > 0) cells[col - 1] = Look{};
  if (cells[col].wide && col + 1 < columns_) cells[col + 1] = Look{};
}

void TerminalWriter::Advance(int cells) {
  pen_.col += cells;
  if (pen_.col < columns_) return;
  // What follows a character in the last column depends on the terminal: without am the cursor
  // stays there, with am it wraps. Of 80 columns, a character in column 79 leads to column 0 of
  // the next row, unless xenl holds the wrap back.
  if (!caps_.am) {
    pen_.col = columns_ - 1;
  } else if (caps_.xenl) {
    pen_.col = -1;  // at the margin, the wrap still to come: only absolute moves from here
  } else {
    pen_.row = pen_.row + 1 < rows_ ? pen_.row + 1 : -1;
    pen_.col = 0;
  }
}

void TerminalWriter::Put(const Look& look) {
  const int row = pen_.row;
  const int col = pen_.col;
  if (row < 0 || col < 0) return;
  Damage(row, col);
  // A wide character also covers the next cell, where another wide one may begin and lose its left
  // half.
  if (look.wide && col + 1 < columns_) Damage(row, col + 1);
  switch (look.kind) {
    case Look::kAcs: {
      const char mapped = acs_map_[static_cast<unsigned char>(look.bytes[0]) & 0x7F];
      if (mapped != 0 && !caps_.smacs.empty()) {
        SetLineDrawing(true);
        out_ += mapped;
      } else {
        SetLineDrawing(false);
        out_ += AcsFallback(look.bytes[0]);
      }
      break;
    }
    case Look::kChar:
      SetLineDrawing(false);
      out_.append(look.bytes.data(), look.length);
      break;
    case Look::kText:
      SetLineDrawing(false);
      out_ += *look.text;
      break;
    case Look::kUnknown:
    case Look::kCovered:
      return;
  }
  Look* cells = ShownRow(row);
  // The look is recorded with its style although Put sends none, so the pen must have been given
  // that style before.
  cells[col] = look;
  if (look.wide && col + 1 < columns_) cells[col + 1] = Look::Covered();
  Advance(look.wide ? 2 : 1);
}

bool TerminalWriter::CanRepeat(const Look& look) const {
  return rep_fits_ && look.kind == Look::kChar && !look.wide;
}

int TerminalWriter::RepeatCost(const Look& look, int count) const {
  if (!CanRepeat(look) || count < 2) return kNone;
  const size_t n = static_cast<size_t>(count);
  if (rep_lengths_.size() <= n) rep_lengths_.resize(n + 1, 0);
  if (rep_lengths_[n] == 0) {
    // For "A ESC [ 4 b" this is 5. A box character of 3 bytes five times then costs 3 + 5 - 1 = 7
    // bytes instead of 15.
    rep_lengths_[n] = static_cast<uint16_t>(Terminfo::Format(caps_.rep, 'A', count).size());
  }
  // The character itself, then the sequence that repeats it.
  return PutCost(look) + rep_lengths_[n] - 1;
}

void TerminalWriter::Repeat(const Look& look, int count) {
  const int row = pen_.row;
  const int col = pen_.col;
  Put(look);
  if (count < 2 || row < 0) return;
  const std::string full = Terminfo::Format(caps_.rep, 'A', count);
  // Only for a look that CanRepeat accepts. The tail must follow the character directly, as the
  // terminal repeats the one it printed last.
  out_.append(full, 1, std::string::npos);
  Look* cells = ShownRow(row);
  for (int c = col + 1; c < col + count && c < columns_; ++c) {
    Damage(row, c);
    cells[c] = look;
  }
  pen_.col = col + 1;  // Put has advanced by one
  Advance(count - 1);
}

// --- Erasing, inserting, deleting, scrolling ---------------------------------------

bool TerminalWriter::ErasesTo(int16_t paper) const {
  // Without bce, erased cells get the default background whatever the pen has, so only a default
  // paper can be erased to.
  return pen_.style_known && (pen_.style.flags & kPaperFlags) == 0 && pen_.style.bg == paper &&
         (caps_.bce || paper < 0);
}

int TerminalWriter::EraseCost(int count) const {
  return caps_.ech.empty() ? kNone : ech_.Of(count);
}

void TerminalWriter::Erase(int count) {
  if (pen_.row < 0 || pen_.col < 0) return;
  Terminfo::Append(out_, caps_.ech, count);
  // The erased cells are recorded in the pen's background, which holds only if ErasesTo said so
  // before. The cursor does not move, so the pen's place stays.
  const Look blank = Look::Blank(Style{-1, pen_.style.bg, 0});
  Look* cells = ShownRow(pen_.row);
  const int end = std::min(columns_, pen_.col + count);
  for (int c = pen_.col; c < end; ++c) {
    Damage(pen_.row, c);
    cells[c] = blank;
  }
}

int TerminalWriter::EraseLineCost() const {
  return caps_.el.empty() ? kNone : static_cast<int>(caps_.el.size());
}

void TerminalWriter::EraseLine() {
  if (pen_.row < 0 || pen_.col < 0) return;
  out_ += caps_.el;
  const Look blank = Look::Blank(Style{-1, pen_.style.bg, 0});
  Look* cells = ShownRow(pen_.row);
  // Everything to the right is erased too, so only a wide character that begins just left of the
  // cursor can be left cut.
  if (pen_.col > 0) Damage(pen_.row, pen_.col);
  for (int c = pen_.col; c < columns_; ++c) cells[c] = blank;
}

namespace {

// After cells moved, a wide character cut in two is known no more.
void MendWide(Look* cells, int columns) {
  for (int c = 0; c < columns; ++c) {
    // Deleting the left half of a wide character, for example, leaves a covered cell with no wide
    // one before it.
    if (cells[c].kind == Look::kCovered && (c == 0 || !cells[c - 1].wide)) cells[c] = Look{};
    if (cells[c].wide && (c + 1 >= columns || cells[c + 1].kind != Look::kCovered)) {
      cells[c] = Look{};
    }
  }
}

}  // namespace

bool TerminalWriter::BringsInKnownBlanks() const {
  // Terminals differ in whether cells moved in take the current background. With the default one
  // both kinds give the same blank; otherwise Incoming marks the cells unknown, and they do not
  // pass for drawn.
  return pen_.style_known && pen_.style.bg < 0 && (pen_.style.flags & kPaperFlags) == 0;
}

// What comes in when cells or rows move.
Look TerminalWriter::Incoming() const {
  return BringsInKnownBlanks() ? Look::Blank(Style{}) : Look{};
}

int TerminalWriter::InsertCost(int count) const {
  return Steps(caps_.ich1, ich_, caps_.ich, count, nullptr);
}

void TerminalWriter::Insert(int count) {
  if (pen_.row < 0 || pen_.col < 0) return;
  Steps(caps_.ich1, ich_, caps_.ich, count, &out_);
  Look* cells = ShownRow(pen_.row);
  // From the right, so that no cell is overwritten before it is copied. With 10 columns, the
  // cursor at 4 and a count of 2, cell 9 takes 7, cell 6 takes 4, and 5 and 4 are new.
  for (int c = columns_ - 1; c >= pen_.col; --c) {
    cells[c] = c - count >= pen_.col ? cells[c - count] : Incoming();
  }
  MendWide(cells, columns_);
}

int TerminalWriter::DeleteCost(int count) const {
  return Steps(caps_.dch1, dch_, caps_.dch, count, nullptr);
}

void TerminalWriter::Delete(int count) {
  if (pen_.row < 0 || pen_.col < 0) return;
  Steps(caps_.dch1, dch_, caps_.dch, count, &out_);
  Look* cells = ShownRow(pen_.row);
  // From the left for the same reason: in that example cell 4 takes 6, cell 7 takes 9, and 8 and 9
  // are new.
  for (int c = pen_.col; c < columns_; ++c) {
    cells[c] = c + count < columns_ ? cells[c + count] : Incoming();
  }
  MendWide(cells, columns_);
}

bool TerminalWriter::CanScroll() const {
  // Both directions are required, and cup as well, because the cursor's place is unknown once the
  // region is set.
  return !caps_.csr.empty() && !caps_.cup.empty() && (!caps_.ri.empty() || !caps_.rin.empty()) &&
         (!caps_.ind.empty() || !caps_.indn.empty());
}

void TerminalWriter::Scroll(int top, int bottom, int by) {
  if (by == 0 || top >= bottom) return;
  // A positive `by` moves the rows down, a negative one up. What comes in is judged by the pen as
  // the caller left it, before MoveTo may reset it.
  const Look incoming = Incoming();
  Terminfo::Append(out_, caps_.csr, top, bottom);
  pen_.row = -1;  // setting the region puts the cursor somewhere
  pen_.col = -1;
  const int n = std::abs(by);
  if (by > 0) {
    // ri scrolls only from the region's top row and ind only from its bottom row; elsewhere they
    // just move the cursor.
    MoveTo(top, 0);
    Steps(caps_.ri, rin_, caps_.rin, n, &out_);
  } else {
    MoveTo(bottom, 0);
    Steps(caps_.ind, indn_, caps_.indn, n, &out_);
  }
  // The region is made the whole screen again, or later scrolling would stay confined to these
  // rows.
  Terminfo::Append(out_, caps_.csr, 0, rows_ - 1);
  pen_.row = -1;
  pen_.col = -1;
  const size_t width = static_cast<size_t>(columns_);
  if (by > 0) {
    // Bottom row first, so each source is still intact: for rows 2 to 6 moved down by 2, row 6
    // takes 4, row 4 takes 2, and 3 and 2 are new. Moving up runs the other way.
    for (int r = bottom; r >= top; --r) {
      Look* row = ShownRow(r);
      if (r - by >= top) {
        std::copy_n(ShownRow(r - by), width, row);
      } else {
        std::fill_n(row, width, incoming);
      }
    }
  } else {
    for (int r = top; r <= bottom; ++r) {
      Look* row = ShownRow(r);
      if (r + n <= bottom) {
        std::copy_n(ShownRow(r + n), width, row);
      } else {
        std::fill_n(row, width, incoming);
      }
    }
  }
}

void TerminalWriter::Clear() {
  // The default style goes first, since a terminal with bce would clear to the pen's background.
  SetStyle(Style{});
  if (!caps_.clear.empty()) {
    out_ += caps_.clear;
  } else if (!caps_.ed.empty() && (!caps_.home.empty() || !caps_.cup.empty())) {
    // ed erases from the cursor to the end of the screen, so the cursor must be at the top left
    // before it.
    if (!caps_.home.empty()) {
      out_ += caps_.home;
    } else {
      Terminfo::Append(out_, caps_.cup, 0, 0);
    }
    out_ += caps_.ed;
  } else {
    Forget();  // no way to clear: every cell is drawn
    return;
  }
  std::fill(shown_.begin(), shown_.end(), Look::Blank(Style{}));
  pen_.row = 0;
  pen_.col = 0;
}

TerminalWriter::Snapshot TerminalWriter::Save(int first_row, int count) const {
  Snapshot s;
  s.pen = pen_;
  // Output is only added at the end, so its length is enough to take it back. Of the cells only
  // the given rows are saved: a trial must not change others.
  s.out_size = out_.size();
  s.first_row = first_row;
  const size_t width = static_cast<size_t>(columns_);
  const auto begin = shown_.begin() + static_cast<std::ptrdiff_t>(first_row * width);
  s.cells.assign(begin, begin + static_cast<std::ptrdiff_t>(count * width));
  return s;
}

void TerminalWriter::Restore(const Snapshot& s) {
  pen_ = s.pen;
  // Valid only while out_ still holds what it held at Save and the size is the same. The snapshot
  // is not used up and can be restored again.
  out_.resize(s.out_size);
  std::copy(s.cells.begin(), s.cells.end(),
            shown_.begin() + static_cast<std::ptrdiff_t>(s.first_row * columns_));
}

}  // namespace term
