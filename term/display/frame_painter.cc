#include "term/display/frame_painter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace term {
namespace {

constexpr int kNone = CapabilityCost::kNone;
// Unchanged cells between two runs are written again, rather than moved
// over, only when there are few of them.
constexpr int kMaxBridge = 8;
// Cells that moved along a row are looked for this far, lines that moved up
// or down three times as far.
constexpr int kMaxShift = 8;
constexpr int kMinShiftSpan = 4;   // a row's damage this wide before a shift is tried
constexpr int kShiftsTried = 2;    // the shifts that line up the most cells, each tried
constexpr int kMinScrollRows = 3;  // rows with damage before a scroll is tried

bool SamePaperAs(const Style& style, const Look& blank) {
  return SameLook(Look::Blank(style), blank);
}

// The background a blank shows, or none when it is not a plain blank.
bool PlainBlank(const Look& look, int16_t& paper) {
  if (look.kind != Look::kChar || !look.blank || (look.style.flags & kPaperFlags) != 0) {
    return false;
  }
  paper = look.style.bg;
  return true;
}

class RowPainter {
 public:
  RowPainter(TerminalWriter& w, int row, const Look* want) : w_(w), row_(row), want_(want) {}

  // Draws what differs in [lo, hi].
  void Paint(int lo, int hi) {
    const int columns = w_.columns();
    Look* shown = w_.ShownRow(row_);
    lo = std::max(lo, 0);
    hi = std::min(hi, columns - 1);
    if (lo > hi) return;
    // A wide character is drawn from its left half; one drawn over loses
    // its other half too.
    if (lo > 0 && (want_[lo].kind == Look::kCovered || shown[lo].kind == Look::kCovered)) --lo;
    if (hi + 1 < columns && (want_[hi].wide || shown[hi].wide)) ++hi;
    changed_.assign(static_cast<size_t>(columns), 0);
    bool any = false;
    for (int c = lo; c <= hi; ++c) {
      if (SameLook(want_[c], shown[c])) continue;
      any = true;
      changed_[static_cast<size_t>(c)] = 1;
      if (c > 0 && (want_[c].kind == Look::kCovered || shown[c].kind == Look::kCovered)) {
        changed_[static_cast<size_t>(c - 1)] = 1;
      }
      if (c + 1 < columns && shown[c].wide) changed_[static_cast<size_t>(c + 1)] = 1;
    }
    if (!any) return;
    FindTrailingBlanks();
    int c = lo;
    while (c <= hi) {
      if (!Needs(c)) {
        ++c;
        continue;
      }
      w_.MoveTo(row_, c);
      c = WriteRun(c, hi);
    }
    if (hi == columns - 1 && !Writable(hi) && changed_[static_cast<size_t>(hi)] != 0) {
      WriteLastCell();
    }
  }

 private:
  // The bottom right cell of a terminal that would scroll when it is
  // written: its character goes in one cell to the left and is pushed into
  // place by an insert, and the cell on its left is written after.
  void WriteLastCell() {
    const int last = w_.columns() - 1;
    if (last < 1 || w_.InsertCost(1) >= kNone) return;
    const Look& corner = want_[last];
    const Look& left = want_[last - 1];
    if (corner.kind == Look::kUnknown || corner.kind == Look::kCovered || corner.wide ||
        left.kind == Look::kUnknown || left.kind == Look::kCovered || left.wide) {
      return;
    }
    w_.MoveTo(row_, last - 1);
    w_.SetStyle(corner.style);
    w_.Put(corner);
    w_.MoveTo(row_, last - 1);
    w_.Insert(1);
    w_.SetStyle(left.style);
    w_.Put(left);
  }

  bool Needs(int c) const {
    return changed_[static_cast<size_t>(c)] != 0 && want_[c].kind != Look::kCovered &&
           want_[c].kind != Look::kUnknown && Writable(c);
  }

  // A terminal that wraps at once cannot be written in its last cell
  // without scrolling.
  bool Writable(int c) const {
    return !(row_ == w_.rows() - 1 && c + (want_[c].wide ? 1 : 0) == w_.columns() - 1 &&
             w_.WrapsAtOnce());
  }

  void FindTrailingBlanks() {
    const int columns = w_.columns();
    trail_from_ = columns;
    int16_t paper = 0;
    if (!PlainBlank(want_[columns - 1], paper)) return;
    trail_paper_ = paper;
    int c = columns - 1;
    int16_t p = 0;
    while (c >= 0 && PlainBlank(want_[c], p) && p == paper) --c;
    trail_from_ = c + 1;
  }

  // Writes from `c` (the cursor is there) as long as writing is cheaper
  // than moving; returns the column after the run.
  int WriteRun(int c, int hi) {
    for (;;) {
      c = WriteAt(c, hi);
      if (c > hi) return c;
      const TerminalWriter::Pen& pen = w_.pen();
      if (pen.row != row_ || pen.col != c) return c;  // the margin, or an erase left it behind
      int next = c;
      while (next <= hi && !Needs(next)) ++next;
      if (next > hi) return next;
      if (next == c) continue;
      if (!Bridge(c, next)) return next;
      for (int k = c; k < next; ++k) changed_[static_cast<size_t>(k)] = 1;
    }
  }

  // True when writing the unchanged cells [from, to) again costs no more
  // than moving over them.
  bool Bridge(int from, int to) {
    if (to - from > kMaxBridge) return false;
    const TerminalWriter::Pen& pen = w_.pen();
    if (!pen.style_known) return false;
    int cost = 0;
    for (int k = from; k < to; ++k) {
      const Look& look = want_[k];
      if (look.kind != Look::kChar || look.wide || !Writable(k)) return false;
      if (look.blank ? !SamePaperAs(pen.style, look) : !(look.style == pen.style)) return false;
      cost += w_.PutCost(look);
    }
    return cost <= w_.MoveTo(row_, to, true);
  }

  // The cells from `c` that look like `look` up to the last of them that
  // must be written: unchanged ones among them, written again, join the
  // run (a repeat or an erase costs the same for a few cells more).
  int Stretch(int c, int hi, const Look& look, bool blank) const {
    int end = c;
    for (int k = c; k <= hi; ++k) {
      const Look& other = want_[k];
      if (blank ? !(other.blank && SameLook(other, look)) : !(SameLook(other, look) && !other.wide))
        break;
      if (Needs(k)) {
        end = k + 1;
      } else if (other.kind != Look::kChar || !Writable(k)) {
        break;
      }
    }
    return end - c;
  }

  int WriteAt(int c, int hi) {
    const Look& look = want_[c];
    if (look.blank && look.kind == Look::kChar) return WriteBlanks(c, hi);
    w_.SetStyle(look.style);
    const int k = Stretch(c, hi, look, false);
    if (k >= 2 && w_.CanRepeat(look) && w_.RepeatCost(look, k) < k * w_.PutCost(look)) {
      w_.Repeat(look, k);
      return c + k;
    }
    w_.Put(look);
    return c + (look.wide ? 2 : 1);
  }

  int WriteBlanks(int c, int hi) {
    const Look& look = want_[c];
    const TerminalWriter::Pen& pen = w_.pen();
    // The style in force will do if its paper is the blank's.
    const bool pen_fits = pen.style_known && SamePaperAs(pen.style, look);
    // A blank shows only its paper: the colours in force with that paper
    // will do as well as the blank's own, when they are cheaper to set.
    Style blank_style = look.style;
    if (!pen_fits && pen.style_known) {
      Style keep = pen.style;
      keep.bg = look.style.bg;
      keep.flags =
          static_cast<uint8_t>((keep.flags & ~kPaperFlags) | (look.style.flags & kPaperFlags));
      if (SamePaperAs(keep, look) && w_.SetStyle(keep, true) < w_.SetStyle(look.style, true)) {
        blank_style = keep;
      }
    }
    const int style_cost = pen_fits ? 0 : w_.SetStyle(blank_style, true);
    int16_t paper = 0;
    const bool plain = PlainBlank(look, paper);
    // An erase needs the paper in force and no attribute that colours it.
    Style erase_style{-1, paper, 0};
    if (pen.style_known) {
      Style keep = pen.style;
      keep.bg = paper;
      keep.flags = static_cast<uint8_t>(keep.flags & ~kPaperFlags);
      if (w_.SetStyle(keep, true) < w_.SetStyle(erase_style, true)) erase_style = keep;
    }
    const auto erase_setup = [&]() {
      if (w_.ErasesTo(paper)) return 0;
      return w_.SetStyle(erase_style, true);
    };
    // The rest of the row blank in this paper: one erase to the end of the line.
    if (plain && c >= trail_from_ && paper == trail_paper_) {
      const int erase = w_.EraseLineCost();
      if (erase < kNone) {
        int writes = 0;
        int gaps = 0;
        for (int k = c; k <= hi; ++k) {
          if (!Needs(k)) continue;
          ++writes;
          if (k > c && !Needs(k - 1)) ++gaps;
        }
        const int by_hand = style_cost + writes + gaps * 3;
        const int setup = erase_setup();
        if (setup < kNone && erase + setup <= by_hand) {
          if (!w_.ErasesTo(paper)) w_.SetStyle(erase_style);
          w_.EraseLine();
          return w_.columns();
        }
      }
    }
    const int k = Stretch(c, hi, look, true);
    if (k >= 2) {
      const int spaces = style_cost + k;
      const int repeat = w_.CanRepeat(look) ? style_cost + w_.RepeatCost(look, k) : kNone;
      int erase = kNone;
      if (plain) {
        const int setup = erase_setup();
        const int ech = w_.EraseCost(k);
        if (setup < kNone && ech < kNone) {
          // The cursor stays: it moves on only when more follows.
          int next = c + k;
          while (next <= hi && !Needs(next)) ++next;
          const int move_on = next <= hi ? std::max(0, w_.MoveTo(row_, c + k, true)) : 0;
          erase = setup + ech + move_on;
        }
      }
      if (erase < spaces && erase <= repeat) {
        if (!w_.ErasesTo(paper)) w_.SetStyle(erase_style);
        w_.Erase(k);
        return c + k;
      }
      if (!pen_fits) w_.SetStyle(blank_style);
      if (repeat < spaces) {
        w_.Repeat(look, k);
      } else {
        for (int i = 0; i < k; ++i) w_.Put(look);
      }
      return c + k;
    }
    if (!pen_fits) w_.SetStyle(blank_style);
    w_.Put(look);
    return c + 1;
  }

  TerminalWriter& w_;
  int row_;
  const Look* want_;
  std::vector<uint8_t> changed_;
  int trail_from_ = 0;
  int16_t trail_paper_ = -1;
};

void PaintCells(TerminalWriter& w, int row, const Look* want, int lo, int hi) {
  RowPainter(w, row, want).Paint(lo, hi);
}

bool Uniform(const Look* cells, int from, int to);

bool HasWide(const Look* cells, int from, int to) {
  for (int c = from; c <= to; ++c) {
    if (cells[c].wide || cells[c].kind == Look::kCovered) return true;
  }
  return false;
}

// Cells of a row moved along it: those that land in [first, last] come
// from `by` columns to their left (their right when `by` is negative).
struct Shift {
  int by = 0;
  int first = 0;
  int last = -1;
  int lined_up = 0;  // how many more cells of the range it lines up than none
};

// For each distance, the stretch of [lo, hi] where taking the cells from
// that far lines up the most cells more than leaving them; the best few.
std::vector<Shift> ShiftsWorthTrying(const Look* shown, const Look* want, int lo, int hi,
                                     int columns) {
  std::vector<Shift> found;
  for (int s = 1; s <= kMaxShift; ++s) {
    for (const int by : {s, -s}) {
      Shift best{by, 0, -1, 0};
      int run = 0;
      int run_first = lo;
      for (int c = lo; c <= hi; ++c) {
        const int from = c - by;
        const bool moved = from >= 0 && from < columns && SameLook(want[c], shown[from]);
        const bool stays = SameLook(want[c], shown[c]);
        if (run <= 0) {
          run = 0;
          run_first = c;
        }
        run += (moved ? 1 : 0) - (stays ? 1 : 0);
        if (run > best.lined_up) best = Shift{by, run_first, c, run};
      }
      // Moved right, the cells come from inside the row.
      if (best.lined_up > 0 && best.first - std::max(by, 0) >= 0) found.push_back(best);
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Shift& a, const Shift& b) { return a.lined_up > b.lined_up; });
  if (found.size() > static_cast<size_t>(kShiftsTried)) found.resize(kShiftsTried);
  return found;
}

// One way of making a shift: an insert or a delete at the stretch's start,
// and with `keep_right` one of the other kind after it so that the cells
// right of it stay in place; `delete_first` does the delete before the
// insert (the cells pushed off the row's end are then the blanks the
// delete brought in, not the row's own last cells).
struct ShiftWay {
  bool keep_right = false;
  bool delete_first = false;
  bool reset = false;  // the colours reset first, so that what comes in is a known blank
};

// An insert or a delete of the shift's distance at a column.
struct ShiftOp {
  int col = 0;
  bool insert = false;
};

// What a row's painting chose: a shift made in a way, or none.
struct RowShift {
  bool shifted = false;
  Shift shift;
  ShiftWay way;
};

// The operations of a shift made in a way, in their order: one or two.
int ShiftOps(const Shift& shift, ShiftWay way, int columns, ShiftOp ops[2]) {
  const int n = std::abs(shift.by);
  const bool keep = way.keep_right && shift.last + 1 < columns;
  if (shift.by > 0) {
    const int at = shift.first - shift.by;  // the insert
    if (!keep) {
      ops[0] = {at, true};
      return 1;
    }
    if (way.delete_first) {
      ops[0] = {shift.last + 1 - n, false};  // the cells the shifted ones cover
      ops[1] = {at, true};
    } else {
      ops[0] = {at, true};
      ops[1] = {shift.last + 1, false};
    }
    return 2;
  }
  const int at = shift.first;  // the delete
  if (!keep) {
    ops[0] = {at, false};
    return 1;
  }
  if (way.delete_first || shift.last + 1 + n >= columns) {
    ops[0] = {at, false};
    ops[1] = {shift.last + 1, true};
  } else {
    ops[0] = {shift.last + 1 + n, true};
    ops[1] = {at, false};
  }
  return 2;
}

void DoShiftOp(TerminalWriter& w, int row, const ShiftOp& op, int n, bool reset) {
  if (reset) w.SetStyle(Style{});
  w.MoveTo(row, op.col);
  if (op.insert) {
    w.Insert(n);
  } else {
    w.Delete(n);
  }
}

// Makes the shift; the leftmost column it changed.
int ShiftRow(TerminalWriter& w, int row, const Shift& shift, ShiftWay way) {
  ShiftOp ops[2];
  const int count = ShiftOps(shift, way, w.columns(), ops);
  for (int i = 0; i < count; ++i) DoShiftOp(w, row, ops[i], std::abs(shift.by), way.reset);
  return std::min(ops[0].col, ops[count - 1].col);
}

// Paints one row's damage, moving its cells along first where that and
// drawing what still differs costs fewer bytes than drawing them: each
// shift worth trying is made in every way and measured. Returns what it
// chose.
RowShift PaintRow(TerminalWriter& w, int row, const Look* want, int lo, int hi) {
  const int columns = w.columns();
  Look* shown = w.ShownRow(row);
  // Moving cells along helps only where the row shows something to move.
  if (hi - lo + 1 < kMinShiftSpan || w.InsertCost(1) >= kNone || w.DeleteCost(1) >= kNone ||
      Uniform(shown, lo, hi) || HasWide(shown, lo, columns - 1) || HasWide(want, lo, columns - 1)) {
    PaintCells(w, row, want, lo, hi);
    return {};
  }
  const std::vector<Shift> shifts = ShiftsWorthTrying(shown, want, lo, hi, columns);
  if (shifts.empty()) {
    PaintCells(w, row, want, lo, hi);
    return {};
  }
  const TerminalWriter::Snapshot before = w.Save(row, 1);
  PaintCells(w, row, want, lo, hi);
  size_t best = w.out().size() - before.out_size;
  RowShift chosen;
  w.Restore(before);
  const bool known_blanks = w.BringsInKnownBlanks();
  for (const Shift& shift : shifts) {
    const int n = std::abs(shift.by);
    // Inserting before deleting pushes the row's last cells off: worth a
    // try only where blanks come back in their place.
    bool blank_end = true;
    for (int c = columns - n; c < columns; ++c) {
      int16_t paper = 0;
      blank_end = blank_end && PlainBlank(want[c], paper) && paper < 0;
    }
    // The colours reset first only where a blank in the terminal's own
    // colours comes in.
    bool blank_in = false;
    for (int c = std::max(shift.first - n, 0); c < std::min(shift.first + n, columns); ++c) {
      int16_t paper = 0;
      blank_in = blank_in || (PlainBlank(want[c], paper) && paper < 0);
    }
    for (int c = shift.last + 1; c <= std::min(shift.last + n, columns - 1); ++c) {
      int16_t paper = 0;
      blank_in = blank_in || (PlainBlank(want[c], paper) && paper < 0);
    }
    for (const bool keep_right : {true, false}) {
      for (const bool delete_first : {true, false}) {
        if (!keep_right && !delete_first) continue;  // one way without keeping
        if (!delete_first && !blank_end) continue;
        for (const bool reset : {false, true}) {
          if (reset && (known_blanks || !blank_in)) continue;
          const ShiftWay way{keep_right, delete_first, reset};
          const int from = ShiftRow(w, row, shift, way);
          PaintCells(w, row, want, std::min(lo, from), columns - 1);
          const size_t cost = w.out().size() - before.out_size;
          if (cost < best) {
            best = cost;
            chosen = RowShift{true, shift, way};
          }
          w.Restore(before);
        }
      }
    }
  }
  if (!chosen.shifted) {
    PaintCells(w, row, want, lo, hi);
    return {};
  }
  const int from = ShiftRow(w, row, chosen.shift, chosen.way);
  PaintCells(w, row, want, std::min(lo, from), columns - 1);
  return chosen;
}

// The rows painted with the shifts they chose, swept down the screen: first
// the first operation of every shift made of two, then each row's other
// operation (or its only one) and its drawing. A box moved sideways over
// the host's screen then costs a line down between rows where row by row
// it costs two moves along each.
void PaintSwept(TerminalWriter& w, const std::vector<Look>& desired,
                const std::vector<RowDamage>& damage, const std::vector<RowShift>& shifts) {
  const int columns = w.columns();
  const size_t width = static_cast<size_t>(columns);
  for (int row = 0; row < w.rows(); ++row) {
    const RowShift& s = shifts[static_cast<size_t>(row)];
    ShiftOp ops[2];
    if (s.shifted && ShiftOps(s.shift, s.way, columns, ops) == 2) {
      DoShiftOp(w, row, ops[0], std::abs(s.shift.by), s.way.reset);
    }
  }
  for (int row = 0; row < w.rows(); ++row) {
    const RowDamage& d = damage[static_cast<size_t>(row)];
    if (d.empty()) continue;
    const Look* want = desired.data() + static_cast<size_t>(row) * width;
    const RowShift& s = shifts[static_cast<size_t>(row)];
    if (!s.shifted) {
      PaintCells(w, row, want, d.first, d.last);
      continue;
    }
    ShiftOp ops[2];
    const int count = ShiftOps(s.shift, s.way, columns, ops);
    DoShiftOp(w, row, ops[count - 1], std::abs(s.shift.by), s.way.reset);
    PaintCells(w, row, want, std::min({d.first, ops[0].col, ops[count - 1].col}), columns - 1);
  }
}

void PaintRows(TerminalWriter& w, const std::vector<Look>& desired,
               const std::vector<RowDamage>& damage) {
  const int rows = w.rows();
  const size_t width = static_cast<size_t>(w.columns());
  const TerminalWriter::Snapshot before = w.Save(0, rows);
  std::vector<RowShift> shifts(static_cast<size_t>(rows));
  int two_part = 0;
  for (int row = 0; row < rows; ++row) {
    const RowDamage& d = damage[static_cast<size_t>(row)];
    if (d.empty()) continue;
    RowShift& s = shifts[static_cast<size_t>(row)];
    s = PaintRow(w, row, desired.data() + static_cast<size_t>(row) * width, d.first, d.last);
    ShiftOp ops[2];
    if (s.shifted && ShiftOps(s.shift, s.way, w.columns(), ops) == 2) ++two_part;
  }
  if (two_part < 2) return;
  // Row by row, or swept: whichever sends fewer bytes.
  const std::string in_order = w.out().substr(before.out_size);
  const TerminalWriter::Snapshot painted = w.Save(0, rows);
  w.Restore(before);
  PaintSwept(w, desired, damage, shifts);
  if (w.out().size() - before.out_size < in_order.size()) return;
  w.Restore(before);
  w.Raw(in_order);
  w.Restore(painted);
}

uint64_t HashCells(const Look* cells, int from, int to) {
  uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (int c = from; c <= to; ++c) {
    const Look& l = cells[c];
    mix(l.kind);
    if (l.blank) {
      // Blanks alike as SameLook has them: by their paper.
      const uint8_t f = l.style.flags & kPaperFlags;
      mix(f);
      mix(static_cast<uint16_t>((f & Style::kReverse) ? l.style.fg : l.style.bg));
      continue;
    }
    for (int i = 0; i < l.length; ++i) mix(static_cast<unsigned char>(l.bytes[i]));
    if (l.text != nullptr) {
      for (const char ch : *l.text) mix(static_cast<unsigned char>(ch));
    }
    mix(static_cast<uint16_t>(l.style.fg));
    mix(static_cast<uint16_t>(l.style.bg));
    mix(l.style.flags);
    mix(l.wide);
  }
  return h;
}

bool Uniform(const Look* cells, int from, int to) {
  for (int c = from + 1; c <= to; ++c) {
    if (!SameLook(cells[c], cells[from])) return false;
  }
  return true;
}

// Lines of the screen that moved up or down together (the calculator's box
// moved) scroll in a scroll region when that and drawing what differs after
// costs less than drawing them all. True when the frame was painted so.
bool PaintScrolled(TerminalWriter& w, const std::vector<Look>& desired,
                   const std::vector<RowDamage>& damage) {
  const int rows = w.rows();
  if (!w.CanScroll()) return false;
  int top = rows;
  int bottom = -1;
  int x0 = w.columns();
  int x1 = -1;
  int damaged = 0;
  for (int r = 0; r < rows; ++r) {
    const RowDamage& d = damage[static_cast<size_t>(r)];
    if (d.empty()) continue;
    ++damaged;
    top = std::min(top, r);
    bottom = std::max(bottom, r);
    x0 = std::min(x0, d.first);
    x1 = std::max(x1, d.last);
  }
  if (damaged < kMinScrollRows) return false;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, w.columns() - 1);
  const size_t width = static_cast<size_t>(w.columns());
  // Only rows that show something can have moved (a cleared screen has none).
  std::vector<uint64_t> shown_hash(static_cast<size_t>(rows));
  std::vector<bool> shown_plain(static_cast<size_t>(rows));
  int showing = 0;
  for (int r = 0; r < rows; ++r) {
    const Look* cells = w.shown().data() + r * width;
    shown_plain[static_cast<size_t>(r)] = Uniform(cells, x0, x1);
    if (shown_plain[static_cast<size_t>(r)]) continue;
    ++showing;
    shown_hash[static_cast<size_t>(r)] = HashCells(cells, x0, x1);
  }
  if (showing < kMinScrollRows) return false;
  std::map<int, int> votes;
  for (int r = top; r <= bottom; ++r) {
    if (damage[static_cast<size_t>(r)].empty()) continue;
    const Look* want = desired.data() + r * width;
    if (Uniform(want, x0, x1)) continue;
    const uint64_t h = HashCells(want, x0, x1);
    for (int from = std::max(0, r - kMaxShift * 3); from <= std::min(rows - 1, r + kMaxShift * 3);
         ++from) {
      if (from != r && !shown_plain[static_cast<size_t>(from)] &&
          shown_hash[static_cast<size_t>(from)] == h) {
        ++votes[r - from];
      }
    }
  }
  int by = 0;
  int most = 0;
  for (const auto& [shift, count] : votes) {
    if (count > most || (count == most && std::abs(shift) < std::abs(by))) {
      most = count;
      by = shift;
    }
  }
  if (most < kMinScrollRows || bottom - top < std::abs(by) + 1) return false;

  const TerminalWriter::Snapshot before = w.Save(0, rows);
  PaintRows(w, desired, damage);
  const size_t plain = w.out().size() - before.out_size;
  w.Restore(before);

  const auto scrolled = [&]() {
    if (!w.BringsInKnownBlanks()) w.SetStyle(Style{});
    w.Scroll(top, bottom, by);
    // Whole rows moved: every cell of the region is compared again.
    std::vector<RowDamage> wider = damage;
    for (int r = top; r <= bottom; ++r) wider[static_cast<size_t>(r)].Add(0, w.columns() - 1);
    PaintRows(w, desired, wider);
  };
  scrolled();
  const size_t moved = w.out().size() - before.out_size;
  if (moved < plain) return true;
  w.Restore(before);
  return false;
}

}  // namespace

void PaintFrame(TerminalWriter& writer, const std::vector<Look>& desired,
                const std::vector<RowDamage>& damage) {
  if (PaintScrolled(writer, desired, damage)) return;
  PaintRows(writer, desired, damage);
}

}  // namespace term
