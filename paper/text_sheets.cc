/*
 * Replays a printer's byte stream as movements of a head over sheets. TextSheets decodes each byte
 * into a call on SheetBuilder, which keeps the line, the column and the sheets so far, and Take
 * hands over the result once at the end. Only printed characters are stored; blanks and other
 * movements just decide where the next run starts.
 */
#include "paper/text_sheets.h"

#include <algorithm>
#include <cmath>

#include "pc/cp437.h"

namespace paper {
namespace {

constexpr int kTabStop = 8;

class SheetBuilder {
 public:
  explicit SheetBuilder(int lines_per_sheet) : lines_per_sheet_(std::max(1, lines_per_sheet)) {}

  void Print(char32_t ch) {
    // The wrap waits for the next character, so 80 characters followed by CR LF take one line, not
    // two. It comes before Current() because a new sheet can reallocate sheets_ and leave an
    // earlier reference dangling.
    if (column_ >= kColumns) NewLine();
    Sheet& sheet = Current();
    PrintedRun* run = sheet.runs.empty() ? nullptr : &sheet.runs.back();
    // Any movement closes the run: "ab cd" gives runs at columns 0 and 3, and text after a bare CR
    // overprints in a run of its own.
    if (run == nullptr || !inked_run_open_ || run->line != line_ ||
        run->column + static_cast<int>(run->text.size()) != column_) {
      sheet.runs.push_back(PrintedRun{line_, column_, {}});
      run = &sheet.runs.back();
    }
    run->text.push_back(ch);
    inked_run_open_ = true;
    ++column_;
  }
  void Move(int column) {
    column_ = std::clamp(column, 0, kColumns);
    inked_run_open_ = false;
  }
  int column() const { return column_; }
  void NewLine() {
    column_ = 0;
    inked_run_open_ = false;
    if (++line_ >= lines_per_sheet_) FormFeed();
  }
  void FormFeed() {
    Current();  // the sheet ejected exists, blank or not
    sheets_.emplace_back();
    line_ = 0;
    column_ = 0;
    inked_run_open_ = false;
  }
  std::vector<Sheet> Take() {
    // What follows the last form feed is a sheet only with something on
    // it; without a form feed, a sheet with nothing on it is no sheet.
    const bool ejected = sheets_.size() > 1;
    if (!sheets_.empty() && sheets_.back().runs.empty()) {
      if (ejected) {
        sheets_.pop_back();
      } else {
        sheets_.clear();
      }
    }
    return std::move(sheets_);
  }

 private:
  Sheet& Current() {
    if (sheets_.empty()) sheets_.emplace_back();
    return sheets_.back();
  }

  int lines_per_sheet_;
  std::vector<Sheet> sheets_;
  int line_ = 0;
  int column_ = 0;
  bool inked_run_open_ = false;
};

}  // namespace

int LinesPerSheet(const Paper& paper) {
  // The small addend keeps a quotient just under a whole number from losing a line. Letter gives
  // 792 / 12 = 66, A4 70.
  return static_cast<int>(std::floor((paper.height_pt - kTopMarginPt) / kLinePt + 1e-9));
}

std::vector<Sheet> TextSheets(std::span<const uint8_t> bytes, int lines_per_sheet) {
  SheetBuilder builder(lines_per_sheet);
  for (const uint8_t byte : bytes) {
    switch (byte) {
      case '\r':
        builder.Move(0);
        break;
      case '\n':
        builder.NewLine();
        break;
      case '\f':
        builder.FormFeed();
        break;
      case '\t':
        // From column 10 this gives (10 / 8 + 1) * 8 = 16; from 72 it gives 80, where the next
        // character wraps.
        builder.Move((builder.column() / kTabStop + 1) * kTabStop);
        break;
      case '\b':
        builder.Move(builder.column() - 1);
        break;
      case ' ':
        if (builder.column() >= kColumns) builder.NewLine();
        builder.Move(builder.column() + 1);
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) break;  // a control code prints nothing
        builder.Print(byte < 0x80 ? static_cast<char32_t>(byte) : pc::cp437::ToUnicode(byte));
        break;
    }
  }
  return builder.Take();
}

}  // namespace paper
