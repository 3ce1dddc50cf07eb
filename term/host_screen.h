// The host's screen that a program pops up over: what the user's terminal
// showed before the program started, as PC text cells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/settings.h"

namespace term {

struct HostScreen {
  std::vector<uint8_t> cells;  // 80 x 25 cells: character, attribute
  int cursor_col = 0;          // 0-based
  int cursor_row = 0;
  std::string source;  // where it came from, for messages
};

inline constexpr int kHostColumns = 80;
inline constexpr int kHostRows = 25;

// Spaces in attribute 07h, cursor at the top left.
HostScreen BlankHostScreen();

// The nearest PC colour (0..15) to an RGB colour.
int NearestPcColour(int red, int green, int blue);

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

// Chooses the source as the setting says: in auto, tmux when $TMUX is set,
// the console's vcsa device when the terminal `tty_fd` is a Linux console,
// otherwise blank. A source that fails gives the blank screen.
HostScreen LoadHostScreen(const Settings& settings, int tty_fd);

}  // namespace term
