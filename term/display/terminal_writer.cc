/*
 * Turns looks for cells into terminal bytes, appended to out_, and keeps a model of the result:
 * shown_ holds what each cell displays, pen_ the cursor, style and character set in force. Methods
 * that print, erase or move cells change the bytes and the model together, because later output is
 * built on that model. Cost methods price the same operations without output, so that alternatives
 * can be compared. A pen position of -1 and an empty Look mean not known, and operations that
 * depend on the position then do nothing. Save and Restore take back output that was only tried.
 */
#include "term/display/terminal_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "term/look/glyphs.h"

namespace term {
namespace {

constexpr int kNone = CapabilityCost::kNone;

}  // namespace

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
  LearnStyles();
  // acsc pairs a letter of the line-drawing set with the terminal's own.
  for (size_t i = 0; i + 1 < caps_.acsc.size(); i += 2) {
    const unsigned char letter = static_cast<unsigned char>(caps_.acsc[i]);
    if (letter < acs_map_.size()) acs_map_[letter] = caps_.acsc[i + 1];
  }
}

void TerminalWriter::CapabilitiesChanged() {
  // The cached lengths were measured with the old rep string, so they go whenever the capabilities
  // change.
  rep_fits_ = false;
  rep_lengths_.clear();
  if (!caps_.rep.empty()) {
    // Usable for any character (UTF-8 ones too) when it prints the
    // character itself, then a sequence that depends on the count alone.
    const std::string a = Terminfo::Format(caps_.rep, 'A', 5);
    const std::string b = Terminfo::Format(caps_.rep, 'B', 5);
    // Two different characters are formatted to prove that the tail is the same for both. For
    // example "A" followed by ESC [ 4 b passes, as "B" gets the same tail; a form that carries the
    // character a second time fails.
    rep_fits_ = a.size() > 1 && a.size() == b.size() && a[0] == 'A' && b[0] == 'B' &&
                a.compare(1, std::string::npos, b, 1, std::string::npos) == 0 &&
                a.find('A', 1) == std::string::npos;
  }
}

void TerminalWriter::SetSize(int rows, int columns) {
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  shown_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(columns_), Look{});
  // Both tables have one entry per cell, so they are sized together; a length of 0 is an empty
  // slot.
  cup_lengths_.assign(shown_.size(), 0);
  pen_.row = -1;
  pen_.col = -1;
}

// Drops the cells and the cursor's place but keeps the pen's style and character set.
void TerminalWriter::Forget() {
  std::fill(shown_.begin(), shown_.end(), Look{});
  pen_.row = -1;
  pen_.col = -1;
}

// --- Characters --------------------------------------------------------------------

void TerminalWriter::SetLineDrawing(bool on) {
  // Both branches compare with the exact state wanted, so a pen_.acs that is neither 0 nor 1 makes
  // either request send its sequence.
  if (on) {
    if (pen_.acs != 1) {
      out_ += caps_.smacs;
      pen_.acs = 1;
    }
  } else if (pen_.acs != 0) {
    out_ += caps_.rmacs;
    pen_.acs = 0;
  }
}

// Must follow the branches of Put, switch of character set included. With a three-byte rmacs, a
// two-byte character costs 5 while pen_.acs is not 0, and 2 once it is.
int TerminalWriter::PutCost(const Look& look) const {
  switch (look.kind) {
    case Look::kAcs: {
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

// Called before a cell is overwritten: half a wide character cannot remain, so its other half
// becomes unknown. With one in columns 4 and 5, writing to 5 forgets 4, and writing to 4 forgets
// 5.
void TerminalWriter::Damage(int row, int col) {
  Look* cells = ShownRow(row);
  if (cells[col].kind == Look::kCovered && col > 0) cells[col - 1] = Look{};
  if (cells[col].wide && col + 1 < columns_) cells[col + 1] = Look{};
}

// Follows the cursor after printing. On 80 columns, printing one cell at column 79 gives 80:
// without am the cursor stays at 79, with xenl the column becomes unknown, and otherwise it goes
// to column 0 of the next row.
void TerminalWriter::Advance(int cells) {
  pen_.col += cells;
  if (pen_.col < columns_) return;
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
  // A wide character also overwrites the column to its right, which may hold the first half of
  // another one.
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
  // Zero marks a count not formatted yet; a real length is never 0, since the formatted string
  // begins with the character.
  if (rep_lengths_[n] == 0) {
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
  // Put has sent the real character, so the leading 'A' is skipped and only the tail goes out.
  // This relies on rep_fits_, so callers ask CanRepeat or RepeatCost first.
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
  return pen_.style_known && (pen_.style.flags & kPaperFlags) == 0 && pen_.style.bg == paper &&
         (caps_.bce || paper < 0);
}

int TerminalWriter::EraseCost(int count) const {
  return caps_.ech.empty() ? kNone : ech_.Of(count);
}

// The pen does not move, since ech leaves the cursor where it is. The blanks take the pen's
// background, so ErasesTo should hold for the paper wanted.
void TerminalWriter::Erase(int count) {
  if (pen_.row < 0 || pen_.col < 0) return;
  Terminfo::Append(out_, caps_.ech, count);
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
  // Only the left edge can cut a wide character in two; everything to its right is overwritten
  // anyway.
  if (pen_.col > 0) Damage(pen_.row, pen_.col);
  for (int c = pen_.col; c < columns_; ++c) cells[c] = blank;
}

namespace {

// After cells moved, a wide character cut in two is known no more.
void MendWide(Look* cells, int columns) {
  for (int c = 0; c < columns; ++c) {
    // Both directions are needed: a covered cell without its wide left neighbour, and a wide cell
    // without its covered right one.
    if (cells[c].kind == Look::kCovered && (c == 0 || !cells[c - 1].wide)) cells[c] = Look{};
    if (cells[c].wide && (c + 1 >= columns || cells[c + 1].kind != Look::kCovered)) {
      cells[c] = Look{};
    }
  }
}

}  // namespace

// Blanks are predicted only for the default background without paper flags; for others the
// incoming cells count as unknown and so get drawn.
bool TerminalWriter::BringsInKnownBlanks() const {
  return pen_.style_known && pen_.style.bg < 0 && (pen_.style.flags & kPaperFlags) == 0;
}

// What comes in when cells or rows move.
Look TerminalWriter::Incoming() const {
  return BringsInKnownBlanks() ? Look::Blank(Style{}) : Look{};
}

int TerminalWriter::InsertCost(int count) const {
  // Steps prices the move when given no string and appends it when given out_, so the cost and the
  // output come from the same choice.
  return Steps(caps_.ich1, ich_, caps_.ich, count, nullptr);
}

void TerminalWriter::Insert(int count) {
  if (pen_.row < 0 || pen_.col < 0) return;
  Steps(caps_.ich1, ich_, caps_.ich, count, &out_);
  Look* cells = ShownRow(pen_.row);
  // Runs from the right so that each source is read before it is overwritten. On 80 columns with
  // the pen at 10 and a count of 3, cell 79 takes 76, 13 takes 10, and 10 to 12 are incoming.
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
  // Runs from the left for the same reason, as here the sources lie to the right.
  for (int c = pen_.col; c < columns_; ++c) {
    cells[c] = c + count < columns_ ? cells[c + count] : Incoming();
  }
  MendWide(cells, columns_);
}

bool TerminalWriter::CanScroll() const {
  return !caps_.csr.empty() && !caps_.cup.empty() && (!caps_.ri.empty() || !caps_.rin.empty()) &&
         (!caps_.ind.empty() || !caps_.indn.empty());
}

// A positive `by` moves rows down, a negative one up. For rows 2 to 6 and `by` 2, row 6 takes row
// 4, row 4 takes row 2, and rows 3 and 2 come in new. Callers check CanScroll first.
void TerminalWriter::Scroll(int top, int bottom, int by) {
  if (by == 0 || top >= bottom) return;
  const Look incoming = Incoming();
  Terminfo::Append(out_, caps_.csr, top, bottom);
  pen_.row = -1;  // setting the region puts the cursor somewhere
  pen_.col = -1;
  const int n = std::abs(by);
  if (by > 0) {
    MoveTo(top, 0);
    Steps(caps_.ri, rin_, caps_.rin, n, &out_);
  } else {
    MoveTo(bottom, 0);
    Steps(caps_.ind, indn_, caps_.indn, n, &out_);
  }
  // The region goes back to the whole screen, or later scrolling would stay confined to these
  // rows; this moves the cursor again, so its place is forgotten again.
  Terminfo::Append(out_, caps_.csr, 0, rows_ - 1);
  pen_.row = -1;
  pen_.col = -1;
  const size_t width = static_cast<size_t>(columns_);
  if (by > 0) {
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
  // The default style comes first because a terminal with bce clears to the current background,
  // and the model below records default blanks.
  SetStyle(Style{});
  if (!caps_.clear.empty()) {
    out_ += caps_.clear;
  } else if (!caps_.ed.empty() && (!caps_.home.empty() || !caps_.cup.empty())) {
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

// Copies only the rows given, so whatever is tried before Restore must stay within them.
TerminalWriter::Snapshot TerminalWriter::Save(int first_row, int count) const {
  Snapshot s;
  s.pen = pen_;
  s.out_size = out_.size();
  s.first_row = first_row;
  const size_t width = static_cast<size_t>(columns_);
  const auto begin = shown_.begin() + static_cast<std::ptrdiff_t>(first_row * width);
  s.cells.assign(begin, begin + static_cast<std::ptrdiff_t>(count * width));
  return s;
}

void TerminalWriter::Restore(const Snapshot& s) {
  pen_ = s.pen;
  // Cutting out_ back to its old length works only while the bytes before that point are still
  // there, so nothing may be flushed between Save and Restore.
  out_.resize(s.out_size);
  std::copy(s.cells.begin(), s.cells.end(),
            shown_.begin() + static_cast<std::ptrdiff_t>(s.first_row * columns_));
}

}  // namespace term
