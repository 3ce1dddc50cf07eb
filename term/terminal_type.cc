/*
 * Tells in words why a terminal type cannot run a full-screen program, or returns an empty string
 * when no problem is found. It opens a throwaway ncurses screen on /dev/null, so the real terminal
 * sees no output.
 */
#include "term/terminal_type.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <cstdio>
#include <cstdlib>

#include "messages/printable.h"

namespace term {

std::string CursorAddressingProblem(const std::string& term_type) {
  const char* env = std::getenv("TERM");
  const std::string type = !term_type.empty() ? term_type : env != nullptr ? env : "";
  const std::string shown = "the terminal (TERM=" + messages::Printable(type) + ")";
  if (type == "dumb") return shown + " cannot place the cursor";
  // An empty type, like one newterm refuses, yields no problem text.
  if (type.empty()) return {};
  // The terminal's description, read through a screen that writes nowhere.
  FILE* out = std::fopen("/dev/null", "w");
  FILE* in = std::fopen("/dev/null", "r");
  std::string problem;
  if (out != nullptr && in != nullptr) {
    if (SCREEN* probe = newterm(type.c_str(), out, in)) {
      const char* cup = tigetstr(const_cast<char*>("cup"));
      // Null means the capability is absent, -1 that it is not a string.
      if (cup == nullptr || cup == reinterpret_cast<char*>(-1) || *cup == 0) {
        problem = shown + " cannot place the cursor (terminfo has no cup)";
      }
      endwin();
      delscreen(probe);
    }
  }
  if (out != nullptr) std::fclose(out);
  if (in != nullptr) std::fclose(in);
  return problem;
}

}  // namespace term
