// What a terminal too small to show anything shows instead: a message that
// names the program, the smallest size and this one, and the quit key.
#pragma once

#include <string>

#include "term/display/terminal_writer.h"

namespace term {

// The smallest terminal that shows the PC's screen.
inline constexpr int kMinTerminalColumns = 40;
inline constexpr int kMinTerminalRows = 12;

// Clears the writer's screen and writes the message on it, broken between
// words to the screen's width.
void ShowTooSmallScreen(TerminalWriter& writer, const std::string& program_name,
                        const std::string& quit_key);

}  // namespace term
