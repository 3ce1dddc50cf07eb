#include "term/display/too_small_screen.h"

#include <algorithm>

namespace term {

void ShowTooSmallScreen(TerminalWriter& writer, const std::string& program_name,
                        const std::string& quit_key) {
  const int rows = writer.rows();
  const int columns = writer.columns();
  writer.ResetAttributes();
  writer.Clear();
  const std::string text =
      program_name + " needs a terminal of at least " + std::to_string(kMinTerminalColumns) +
      " x " + std::to_string(kMinTerminalRows) + "; this one is " + std::to_string(columns) +
      " x " + std::to_string(rows) + ". Make the window larger, or press " + quit_key + " to end.";
  // Word by word, so that a narrow window breaks lines between words.
  int row = 0;
  int col = 0;
  size_t at = 0;
  while (at < text.size() && row < rows) {
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    const int length = static_cast<int>(word.size());
    if (col > 0 && col + 1 + length > columns) {
      ++row;
      col = 0;
    } else if (col > 0) {
      ++col;
    }
    if (row < rows) {
      writer.MoveTo(row, col);
      for (int i = 0; i < length && col + i < columns; ++i) {
        writer.Put(Look::Char(word.substr(static_cast<size_t>(i), 1), Style{}));
      }
    }
    col += length;
    at = end + 1;
  }
}

}  // namespace term
