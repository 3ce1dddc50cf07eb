// What a PC's text printer puts on paper from the bytes it is sent: 10
// characters an inch, 6 lines an inch, 80 columns, the first line at the top
// of the sheet (where "top of form" leaves the paper) and the first column a
// quarter inch in; a form feed ejects the sheet. What follows the last form
// feed is paper movement (the line end after it moves the next sheet), not
// a sheet of its own, unless something is printed on it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "paper/paper_size.h"

namespace paper {

inline constexpr int kCharactersPerInch = 10;
inline constexpr int kLinesPerInch = 6;
inline constexpr int kColumns = 80;
inline constexpr int kLeftMarginPt = 18;
inline constexpr int kTopMarginPt = 0;
inline constexpr double kColumnPt = 72.0 / kCharactersPerInch;
inline constexpr double kLinePt = 72.0 / kLinesPerInch;

// Printed characters side by side on one line: `text` starts at `column`
// of `line`, both counted from 0.
struct PrintedRun {
  int line = 0;
  int column = 0;
  std::u32string text;
  bool operator==(const PrintedRun&) const = default;
};

struct Sheet {
  std::vector<PrintedRun> runs;  // in the order they were printed
};

// The lines of a sheet of `paper` below the top margin.
int LinesPerSheet(const Paper& paper);

// The sheets the bytes print. CR returns to column 1, LF goes to the next
// line's column 1, a form feed to the next sheet, a tab to the next of every
// eighth column, a backspace one column back; other control codes print
// nothing. A character past column 80 goes to the next line, a line past
// the sheet's last to the next sheet. Bytes from 80h are the code page 437
// characters of a PC's printer.
std::vector<Sheet> TextSheets(std::span<const uint8_t> bytes, int lines_per_sheet);

// A byte that only moves the paper or the head: what a sheet after the
// last form feed may hold and still not be one.
inline bool MovesPaperOnly(uint8_t byte) {
  return byte == '\r' || byte == '\n' || byte == ' ';
}

}  // namespace paper
