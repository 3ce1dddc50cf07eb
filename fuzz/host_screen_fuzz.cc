// The parsers of what the host's screen is read from, on arbitrary bytes:
// a tmux capture always gives exactly 80 x 25 cells, printable ASCII lines
// come through as their characters, a pane of any size has its cells with
// every wide character's right half beside it, and a console or screen file
// is either refused or gives 80 x 25 cells and a cursor on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "term/host/host_screen.h"

namespace {

constexpr size_t kCellBytes = term::kHostColumns * term::kHostRows * 2;

void CheckScreen(const term::HostScreen& screen) {
  if (screen.cells.size() != kCellBytes) std::abort();
  if (screen.cursor_col < 0 || screen.cursor_col >= term::kHostColumns) std::abort();
  if (screen.cursor_row < 0 || screen.cursor_row >= term::kHostRows) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<uint8_t> cells = term::ParseTmuxCapture(bytes);
  if (cells.size() != kCellBytes) std::abort();

  // Without escapes, control codes and bytes above 7Eh, the first line's
  // characters are the first row's.
  bool plain = true;
  for (uint8_t b : bytes.substr(0, bytes.find('\n'))) plain = plain && b >= 0x20 && b < 0x7F;
  if (plain) {
    const std::string_view first = bytes.substr(0, std::min<size_t>(bytes.find('\n'), 80));
    for (size_t i = 0; i < first.size(); ++i) {
      if (cells[i * 2] != static_cast<uint8_t>(first[i])) std::abort();
    }
  }

  // A pane of a size the input picks, and the PC's cells from a place on it.
  const int columns = 1 + static_cast<int>(size % 200);
  const int rows = 1 + static_cast<int>(size / 7 % 60);
  const term::HostPane pane = term::ParseTmuxPane(bytes, columns, rows);
  if (pane.cells.size() != static_cast<size_t>(columns * rows)) std::abort();
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      const term::HostCell* cell = pane.At(col, row);
      if (cell == nullptr) std::abort();
      if (cell->wide) {
        const term::HostCell* right = pane.At(col + 1, row);
        if (right == nullptr || !right->text.empty()) std::abort();
      }
    }
  }
  if (term::PcCellsOf(pane, static_cast<int>(size % 50), static_cast<int>(size % 30)).size() !=
      kCellBytes) {
    std::abort();
  }

  term::HostScreen screen = term::BlankHostScreen();
  if (term::ParseVcsa(bytes, screen)) CheckScreen(screen);
  screen = term::BlankHostScreen();
  if (term::ParseScreenFile(bytes, screen)) CheckScreen(screen);
  return 0;
}
