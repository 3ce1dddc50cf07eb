/*
 * Builds the values that stand for one cell's contents and decides whether two of them show alike.
 * Each factory sets the fields its kind uses and leaves the rest at their defaults, which the
 * comparison relies on.
 */
#include "term/display/cell_look.h"

#include <algorithm>
#include <cstring>

namespace term {

Look Look::Char(std::string_view bytes, Style style, bool wide) {
  Look look;
  look.kind = kChar;
  look.wide = wide;
  // Bytes past the fourth are dropped; unused ones stay zero.
  look.length = static_cast<uint8_t>(std::min(bytes.size(), look.bytes.size()));
  std::memcpy(look.bytes.data(), bytes.data(), look.length);
  look.blank = bytes == " ";
  look.style = style;
  return look;
}

Look Look::Blank(Style style) {
  return Char(" ", style);
}

Look Look::Acs(char letter, Style style) {
  Look look;
  look.kind = kAcs;
  look.length = 1;
  look.bytes[0] = letter;
  look.style = style;
  return look;
}

Look Look::Text(const std::string* text, Style style, bool wide) {
  Look look;
  look.kind = kText;
  // Keeps the pointer, not a copy, so the string must outlive the look.
  look.text = text;
  look.wide = wide;
  look.style = style;
  return look;
}

Look Look::Covered() {
  Look look;
  look.kind = kCovered;
  return look;
}

bool SameLook(const Look& a, const Look& b) {
  // Two unknown looks differ as well, even a look from itself.
  if (a.kind != b.kind || a.kind == Look::kUnknown) return false;
  if (a.kind == Look::kCovered) return true;
  if (a.wide != b.wide || a.blank != b.blank) return false;
  if (a.kind == Look::kText) {
    // Compared by content, so equal text held in two strings matches.
    if (*a.text != *b.text) return false;
  } else {
    // The four bytes at once (those not used are zero).
    uint32_t x = 0;
    uint32_t y = 0;
    std::memcpy(&x, a.bytes.data(), sizeof x);
    std::memcpy(&y, b.bytes.data(), sizeof y);
    if (x != y || a.length != b.length) return false;
  }
  // Foregrounds 7 and 2 on background 1 differ for a letter but match for plain blanks.
  if (!a.blank) return a.style == b.style;
  // A blank shows its paper: the background, or under reverse video the
  // foreground (brightened by bold or dimmed).
  const uint8_t fa = a.style.flags & kPaperFlags;
  if (fa != (b.style.flags & kPaperFlags)) return false;
  if (fa & Style::kReverse) {
    return a.style.fg == b.style.fg && (a.style.flags & (Style::kBold | Style::kDim)) ==
                                           (b.style.flags & (Style::kBold | Style::kDim));
  }
  return a.style.bg == b.style.bg;
}

}  // namespace term
