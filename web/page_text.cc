/*
 * Turns bytes to UTF-8 in one pass, looking ahead one byte at a CR.
 */
#include "web/page_text.h"

#include "pc/cp437.h"

namespace web {

std::string PageText(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = bytes[i];
    // A CR that ends the span is kept.
    if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (b >= 0x80) {
      pc::cp437::AppendUtf8(text, b);
    } else {
      text.push_back(static_cast<char>(b));
    }
  }
  return text;
}

}  // namespace web
