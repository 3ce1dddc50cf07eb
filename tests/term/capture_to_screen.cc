// capture_to_screen: turns what `tmux capture-pane -p -e` printed (standard
// input) into a raw screen file of 80 x 25 cells (standard output), the form
// pcsim --screen and QUILLA_HOST_SCREEN read: for pictures of a terminal.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "term/host/host_screen.h"

int main() {
  const std::string capture((std::istreambuf_iterator<char>(std::cin)),
                            std::istreambuf_iterator<char>());
  const std::vector<uint8_t> cells = term::ParseTmuxCapture(capture);
  return std::fwrite(cells.data(), 1, cells.size(), stdout) == cells.size() ? 0 : 1;
}
