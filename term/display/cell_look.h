// What one terminal cell shows: a character in the colours and attributes
// the terminal draws it with. The writer keeps one for every cell of the
// screen, and the display composes the ones each frame wants.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "term/look/attributes.h"

namespace term {

// Colours and attributes of a cell as the terminal draws them.
struct Style {
  using enum attribute::Flag;  // the bits of `flags` (kStrike is never drawn)
  int16_t fg = -1;             // a terminal colour; -1 the terminal's default
  int16_t bg = -1;
  uint8_t flags = 0;

  bool operator==(const Style&) const = default;
};

// The attributes that change what a blank shows: its paper.
inline constexpr uint8_t kPaperFlags = Style::kReverse | Style::kUnderline | Style::kInvisible;

// What one terminal cell shows.
struct Look {
  enum Kind : uint8_t {
    kUnknown,  // nothing known (never the same as anything)
    kChar,     // `bytes`: one character in the locale's encoding
    kAcs,      // bytes[0]: a letter of the terminal's line-drawing set
    kText,     // *text: a character and its combining marks, UTF-8
    kCovered,  // the right half of the wide character on its left
  };
  Kind kind = kUnknown;
  bool wide = false;   // takes this cell and the next (which is kCovered)
  bool blank = false;  // a space: no ink, only its paper shows
  uint8_t length = 0;
  std::array<char, 4> bytes{};
  const std::string* text = nullptr;
  Style style;

  static Look Char(std::string_view bytes, Style style, bool wide = false);
  static Look Blank(Style style);
  static Look Acs(char letter, Style style);
  static Look Text(const std::string* text, Style style, bool wide);
  static Look Covered();
};

// True when the two show the same: the same character in the same colours
// and attributes; for blanks, the same paper (a space shows no foreground).
bool SameLook(const Look& a, const Look& b);

}  // namespace term
