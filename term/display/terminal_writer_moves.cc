// The writer's cursor moves: the cheapest of the absolute, relative and
// one-axis moves the terminal's entry offers.
#include <algorithm>
#include <string>

#include "term/display/terminal_writer.h"

namespace term {
namespace {

// Stands for a move the terminal has no string for. A way made of several parts stays at or above
// this value when one part is missing, so it is never cheaper than the starting best in MoveTo.
constexpr int kNone = CapabilityCost::kNone;

int Repeated(const std::string& one, int count) {
  return one.empty() ? kNone : static_cast<int>(one.size()) * count;
}

}  // namespace

// --- Moving ----------------------------------------------------------------------

int TerminalWriter::CupCost(int row, int col) const {
  const size_t i =
      static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(col);
  if (i >= cup_lengths_.size())
    return static_cast<int>(Terminfo::Format(caps_.cup, row, col).size());
  // Each cell holds the length plus one, so that 0 can mean not asked yet: row 4, column 8 on 80
  // columns is cell 328, and a six-byte string is stored as 7 and given back as 6. The cap at 255
  // keeps the value within a byte.
  if (cup_lengths_[i] == 0) {
    cup_lengths_[i] = static_cast<uint8_t>(
        std::min<size_t>(Terminfo::Format(caps_.cup, row, col).size() + 1, 255));
  }
  return cup_lengths_[i] - 1;
}

int TerminalWriter::Steps(const std::string& one, const CapabilityCost& many_cost,
                          const std::string& many, int n, std::string* out) const {
  const int ones = Repeated(one, n);
  const int once = many.empty() ? kNone : many_cost.Of(n);
  // Nothing is written when neither form exists, and a tie goes to the repeated single step. With
  // a three-byte cuf1 and a four-byte cuf, one column takes cuf1 (3 against 4) and two columns
  // take cuf (6 against 4).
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

int TerminalWriter::MoveTo(int row, int col, bool measure) {
  if (pen_.row == row && pen_.col == col) return 0;
  // Some terminals may not move with attributes on: those go first.
  const bool reset = !caps_.msgr && pen_.style_known && pen_.style.flags != 0;
  const int reset_cost = reset ? static_cast<int>(caps_.sgr0.size()) : 0;
  // What is known decides which ways qualify: relative moves and vpa need both row and column, cr
  // needs only the row since it sets the column itself, and cup and home need neither.
  const bool row_known = pen_.row >= 0;
  const bool col_known = row_known && pen_.col >= 0;
  enum Way { kCup, kHpa, kRelative, kCr, kVpa, kHpaVertical, kHome };
  int best = kNone;
  Way way = kCup;
  // Ties keep the way considered first. From row 5, column 40 to row 6, column 0, with one-byte cr
  // and cud1, kCr costs 2 bytes and beats a six-byte cup.
  const auto consider = [&](Way w, int cost) {
    if (cost < best) {
      best = cost;
      way = w;
    }
  };
  const int hpa = caps_.hpa.empty() ? kNone : hpa_.Of(col);
  consider(kCup, caps_.cup.empty() ? kNone : CupCost(row, col));
  if (row_known && pen_.row == row) consider(kHpa, hpa);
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
  // Up to here lengths are only added up, so measuring leaves the pen and the output as they were.
  // The cost includes the reset, but not the bytes that bring the style back afterwards.
  if (measure) return best + reset_cost;
  if (reset) ResetAttributes();
  std::string& out = out_;
  switch (way) {
    case kCup:
      Terminfo::Append(out, caps_.cup, row, col);
      break;
    case kHpa:
      Terminfo::Append(out, caps_.hpa, col);
      break;
    case kRelative:
      // The steps are counted from the pen's old place, so the pen may be updated only after the
      // switch.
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

}  // namespace term
