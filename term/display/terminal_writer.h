// The bytes that a terminal is sent, with what it is known to show and the
// state it is in kept across frames: where the cursor is, the attributes and
// colours in force, the character set. Each primitive chooses the cheapest
// form the terminal's entry offers (term/display/terminfo.h);
// term/display/frame_painter.h decides which primitives a frame needs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/display/cell_look.h"
#include "term/display/terminfo.h"

namespace term {

class TerminalWriter {
 public:
  // Where the terminal's cursor is and what it draws with; -1: not known.
  struct Pen {
    int row = -1;
    int col = -1;
    bool style_known = false;
    Style style;
    int8_t acs = -1;  // the line-drawing set: 1 on, 0 off, -1 not known
  };

  // `caps` must outlive the writer.
  TerminalWriter(const Terminfo& caps, int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // The repeat capability was given or taken away since (the terminal has
  // shown that it does what its entry says).
  void CapabilitiesChanged();
  // A new size: nothing on the screen is known any more.
  void SetSize(int rows, int columns);

  // The screen as the terminal shows it, row after row.
  const std::vector<Look>& shown() const { return shown_; }
  Look* ShownRow(int row) { return shown_.data() + static_cast<size_t>(row) * columns_; }
  const Pen& pen() const { return pen_; }

  // The bytes so far; the caller sends them and empties them.
  std::string& out() { return out_; }
  void Raw(std::string_view bytes) { out_ += bytes; }

  // --- Primitives, each the cheapest the terminal offers; with `measure`
  // they only say what they would cost (in bytes) and change nothing.
  int MoveTo(int row, int col, bool measure = false);
  int SetStyle(const Style& style, bool measure = false);
  // Draws `look` at the cursor with the style in force (the caller sets it).
  void Put(const Look& look);
  // The cost of Put for `look` now.
  int PutCost(const Look& look) const;
  // `look` (a single character) `count` times from the cursor, with the
  // repeat capability; false when the terminal has none that fits.
  bool CanRepeat(const Look& look) const;
  int RepeatCost(const Look& look, int count) const;
  void Repeat(const Look& look, int count);
  // Blanks from the cursor: `count` cells, or to the end of the line, in
  // the background in force; the cursor stays. Kinds of erase the terminal
  // lacks cost CapabilityCost::kNone.
  int EraseCost(int count) const;
  void Erase(int count);
  int EraseLineCost() const;
  void EraseLine();
  // Whether an erase now leaves blanks of `paper` (the background in force,
  // on a terminal that erases in it; the default one otherwise).
  bool ErasesTo(int16_t paper) const;
  // Whether the cells and rows that inserts, deletes and scrolls bring in are
  // known blanks: only when the terminal draws in its default colours (every
  // terminal fills them alike then).
  bool BringsInKnownBlanks() const;
  // Inserts or deletes `count` cells at the cursor, the rest of the row
  // moving right or left; blanks come in. kNone when the terminal cannot.
  int InsertCost(int count) const;
  void Insert(int count);
  int DeleteCost(int count) const;
  void Delete(int count);
  // Scrolls rows top..bottom by `by` rows (down when positive); blank rows
  // come in. False when the terminal has no scroll region.
  bool CanScroll() const;
  // Writing the last column wraps at once (the bottom right cell would scroll).
  bool WrapsAtOnce() const { return caps_.am && !caps_.xenl; }
  void Scroll(int top, int bottom, int by);

  // The screen cleared to blanks in the default colours, cursor at home.
  void Clear();
  // The terminal's attributes back to normal (sgr0).
  void ResetAttributes();
  // Forgets what the terminal shows and where its cursor is.
  void Forget();

  // A look that the terminal can show as it is: flags it has no string for
  // dropped.
  Style Showable(Style style) const;

  // Saves the pen, the output's length and rows [first, first + count) of
  // the screen; Restore puts them back (the output is cut back).
  struct Snapshot {
    Pen pen;
    size_t out_size = 0;
    int first_row = 0;
    std::vector<Look> cells;
  };
  Snapshot Save(int first_row, int count) const;
  void Restore(const Snapshot& snapshot);

 private:
  // What the entry's reset, underline end and sgr also do (colours, the
  // line-drawing set), for choosing between them.
  void LearnStyles();
  // `n` times the one-step string `one`, or the parameterised `many` once,
  // whichever is shorter: its length, and it appended to `out` when given.
  int Steps(const std::string& one, const CapabilityCost& many_cost, const std::string& many, int n,
            std::string* out) const;
  int Horizontal(int from, int to, std::string* out) const;
  int Vertical(int from, int to, std::string* out) const;
  int CupCost(int row, int col) const;
  Look Incoming() const;
  void AppendStyle(const Style& from, bool from_known, const Style& to, std::string& out,
                   int8_t& acs) const;
  bool Incremental(const Style& from, const Style& to, std::string& out) const;
  void AppendOn(uint8_t flags, std::string& out) const;
  void AppendColours(const Style& to, std::string& out) const;
  void AppendColour(bool foreground, int colour, std::string& out) const;
  const std::string& Sgr(uint8_t flags, bool acs) const;
  void AfterReset(int8_t& acs) const;
  void Advance(int cells);
  void Damage(int row, int col);  // a cell written over: a wide neighbour is lost
  void SetLineDrawing(bool on);

  const Terminfo& caps_;
  int rows_;
  int columns_;
  std::vector<Look> shown_;
  Pen pen_;
  std::string out_;
  // Cached lengths of the parameterised strings.
  CapabilityCost hpa_, vpa_, cub_, cuf_, cuu_, cud_, ech_, ich_, dch_, indn_, rin_;
  mutable std::vector<uint8_t> cup_lengths_;  // +1 a cell; 0: not known yet
  mutable std::vector<uint16_t> rep_lengths_;
  bool rep_fits_ = false;  // rep is the character, then a sequence for the count
  bool sgr0_resets_colours_ = false;
  bool sgr0_ends_acs_ = false;
  bool sgr_sets_acs_ = false;
  bool rmul_resets_ = false;         // rmul ends every attribute, not only underlining
  std::array<char, 128> acs_map_{};  // the terminal's character for each ACS letter
  mutable std::string scratch_;
  // setaf and setab filled in for each colour, and sgr for each set of
  // attributes: made once, as they are asked for.
  mutable std::vector<std::string> setaf_cache_, setab_cache_;
  mutable std::vector<std::string> sgr_cache_;
  mutable std::vector<bool> sgr_made_;
};

}  // namespace term
