// Bytes the PC wrote (the printer's, the console's) as text for the page.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace web {

// UTF-8 text of code page 437 bytes: CR LF becomes LF, bytes from 80h up
// become their glyphs; the rest (a form feed, say) stays as it is.
std::string PageText(std::span<const uint8_t> bytes);

}  // namespace web
