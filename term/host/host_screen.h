// The host's screen that a program pops up over: what the user's terminal
// showed before the program started, as PC text cells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/host/host_pane.h"
#include "term/settings/settings.h"

namespace term {

struct HostScreen {
  std::vector<uint8_t> cells;  // 80 x 25 cells: character, attribute
  int cursor_col = 0;          // 0-based, on the PC's screen
  int cursor_row = 0;
  std::string source;  // where it came from, for messages
  // The host terminal's own cells, when the source knows them exactly
  // (tmux), and where the PC's 80 x 25 screen lies on them: the region
  // around the host's cursor in a pane larger than the PC's screen.
  HostPane pane;
  int origin_col = 0;
  int origin_row = 0;
};

inline constexpr int kHostColumns = 80;
inline constexpr int kHostRows = 25;

// Spaces in attribute 07h, cursor at the top left.
HostScreen BlankHostScreen();

// Turns what `tmux capture-pane -p -e` prints (lines of UTF-8 text with SGR
// colour sequences) into cells: characters in code page 437 (others become
// '?'), colours the nearest PC attribute. Lines past 25 and columns past 80
// are dropped; missing ones are blank.
std::vector<uint8_t> ParseTmuxCapture(std::string_view capture);

// The cells of a Linux console as /dev/vcsaN gives them (a 4-byte header of
// rows, columns, cursor column and row, then character and attribute pairs).
bool ParseVcsa(std::string_view bytes, HostScreen& screen);

// A raw screen file: 4000 bytes of cells, optionally followed by two bytes,
// the cursor's 0-based column and row.
bool ParseScreenFile(std::string_view bytes, HostScreen& screen);

// Where the PC's 80 x 25 screen lies on a host pane of `columns` x `rows`
// whose cursor is at (cursor_col, cursor_row): the region that ends at the
// cursor's row and starts at the left edge, each moved only as far as the
// pane's size and the cursor ask (in a pane no larger than the PC's screen,
// its top-left corner).
void RegionAroundCursor(int columns, int rows, int cursor_col, int cursor_row, int& origin_col,
                        int& origin_row);

struct HostScreenLoad {
  HostScreen screen;
  std::string error;  // the setting's value is wrong: the program must not run
  std::string note;   // the source it names was not there: a blank screen was used
};

// Chooses the source as the setting says: in auto, tmux when $TMUX is set,
// the console's vcsa device when the terminal `tty_fd` is a Linux console,
// otherwise blank; auto falls back to blank silently. A file that is missing
// or of the wrong size is an error; tmux or vcsa named where there is none
// gives the blank screen and a note.
HostScreenLoad LoadHostScreen(const Settings& settings, int tty_fd);

}  // namespace term
