#pragma once
// Text that comes from outside (file names, key scripts, settings, a
// program's name) is shown in our messages only after passing through here,
// so that a stray ESC or BEL cannot retitle the window, clear the screen or
// move the cursor of the terminal that reads standard error.

#include <cstddef>
#include <string>
#include <string_view>

namespace messages {

// `text` with every byte that is not safe on a terminal written as an escape:
// C0 controls and DEL as \xHH (with \n, \r and \t spelled so), a backslash
// as "\\", bytes that are not well-formed UTF-8 as \xHH, and the C1 controls
// U+0080..U+009F (which some terminals obey) as \u0080..\u009F. Printable
// ASCII and well-formed UTF-8 of other characters stay as they are.
std::string Printable(std::string_view text);

// At most `width` bytes of `text` around byte offset `at`, shown Printable,
// with "..." where text was cut, for pointing at a fault in a long input
// without echoing all of it. `caret` receives the column of the byte `at`
// within the returned text (counted in displayed characters).
std::string Excerpt(std::string_view text, size_t at, size_t width, size_t* caret = nullptr);

// A name from outside (a file, a program, an option) for a message: shown
// Printable, and cut with "..." when it would take more than `width`
// columns, so that no name, however long, pushes a message off its line.
std::string Name(std::string_view text, size_t width = 60);

}  // namespace messages
