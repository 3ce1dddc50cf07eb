#include "term/display/frame_painter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>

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

  // The cells from `c` that must be written and look like `look`.
  int Stretch(int c, int hi, const Look& look, bool blank) const {
    int k = c;
    while (k <= hi && Needs(k)) {
      const Look& other = want_[k];
      if (blank ? !(other.blank && SameLook(other, look)) : !(SameLook(other, look) && !other.wide))
        break;
      ++k;
    }
    return k - c;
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
    const int style_cost = pen_fits ? 0 : w_.SetStyle(look.style, true);
    int16_t paper = 0;
    const bool plain = PlainBlank(look, paper);
    const auto erase_setup = [&]() {
      if (w_.ErasesTo(paper)) return 0;
      return w_.SetStyle(Style{-1, paper, 0}, true);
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
          if (!w_.ErasesTo(paper)) w_.SetStyle(Style{-1, paper, 0});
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
        if (!w_.ErasesTo(paper)) w_.SetStyle(Style{-1, paper, 0});
        w_.Erase(k);
        return c + k;
      }
      if (!pen_fits) w_.SetStyle(look.style);
      if (repeat < spaces) {
        w_.Repeat(look, k);
      } else {
        for (int i = 0; i < k; ++i) w_.Put(look);
      }
      return c + k;
    }
    if (!pen_fits) w_.SetStyle(look.style);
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

// The shift along the row that lines up most of [lo, hi] with what is
// shown, if it lines up clearly more than no shift does.
int BestShift(const Look* shown, const Look* want, int lo, int hi, int columns) {
  // Only shifts that line up the first cell that shows something are worth
  // counting.
  int first = lo;
  while (first <= hi && want[first].blank) ++first;
  if (first > hi) return 0;
  int base = 0;
  for (int c = lo; c <= hi; ++c) base += SameLook(want[c], shown[c]) ? 1 : 0;
  int best = 0;
  int best_matches = base;
  for (int s = 1; s <= kMaxShift; ++s) {
    for (const int by : {s, -s}) {
      if (first - by < 0 || first - by >= columns || !SameLook(want[first], shown[first - by])) {
        continue;
      }
      int matches = 0;
      for (int c = lo; c <= hi; ++c) {
        const int from = c - by;
        if (from >= 0 && from < columns && SameLook(want[c], shown[from])) ++matches;
      }
      if (matches > best_matches) {
        best_matches = matches;
        best = by;
      }
    }
  }
  return best_matches - base >= std::max(3, (hi - lo + 1) / 4) ? best : 0;
}

// Moves the cells of [lo, hi] `by` columns (right when positive) with an
// insert or a delete at `lo`; with `keep_right`, a second one puts the cells
// right of the range back in place (without it they move too).
void ShiftRow(TerminalWriter& w, int row, int lo, int hi, int by, bool keep_right) {
  if (!w.BringsInKnownBlanks()) w.SetStyle(Style{});
  const int columns = w.columns();
  const int n = by > 0 ? by : -by;
  w.MoveTo(row, lo);
  if (by > 0) {
    w.Insert(n);
    if (keep_right && hi + 1 < columns) {
      w.MoveTo(row, hi + 1);
      w.Delete(n);
    }
  } else {
    w.Delete(n);
    if (keep_right && hi + 1 < columns) {
      w.MoveTo(row, hi + 1 - n);
      w.Insert(n);
    }
  }
}

// Paints one row's damage, moving its cells along first when that is cheaper.
void PaintRow(TerminalWriter& w, int row, const Look* want, int lo, int hi) {
  const int columns = w.columns();
  Look* shown = w.ShownRow(row);
  // Moving cells along helps only where the row shows something to move.
  if (hi - lo + 1 >= kMinShiftSpan && w.InsertCost(1) < kNone && w.DeleteCost(1) < kNone &&
      !Uniform(shown, lo, hi) && !HasWide(shown, lo, columns - 1) &&
      !HasWide(want, lo, columns - 1)) {
    const int by = BestShift(shown, want, lo, hi, columns);
    if (by != 0) {
      // Shifted with the cells right of the range kept in place, or moving
      // along too (cheaper when they are blanks), or drawn as they are.
      const TerminalWriter::Snapshot before = w.Save(row, 1);
      size_t best = SIZE_MAX;
      bool best_keep = true;
      for (const bool keep_right : {true, false}) {
        ShiftRow(w, row, lo, hi, by, keep_right);
        PaintCells(w, row, want, lo, columns - 1);
        const size_t cost = w.out().size() - before.out_size;
        if (cost < best) {
          best = cost;
          best_keep = keep_right;
        }
        w.Restore(before);
      }
      PaintCells(w, row, want, lo, hi);
      const size_t plain = w.out().size() - before.out_size;
      if (best < plain) {
        w.Restore(before);
        ShiftRow(w, row, lo, hi, by, best_keep);
        PaintCells(w, row, want, lo, columns - 1);
      }
      return;
    }
  }
  PaintCells(w, row, want, lo, hi);
}

void PaintRows(TerminalWriter& w, const std::vector<Look>& desired,
               const std::vector<RowDamage>& damage) {
  const size_t width = static_cast<size_t>(w.columns());
  for (int row = 0; row < w.rows(); ++row) {
    const RowDamage& d = damage[static_cast<size_t>(row)];
    if (!d.empty()) PaintRow(w, row, desired.data() + row * width, d.first, d.last);
  }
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
