// The 16 colours of the PC's text attributes: their numbers (an attribute
// is background * 16 + foreground), and how a VGA shows them.
#pragma once

#include <array>
#include <cstdint>

namespace pc::colour {

inline constexpr uint8_t kBlack = 0x0;
inline constexpr uint8_t kBlue = 0x1;
inline constexpr uint8_t kGreen = 0x2;
inline constexpr uint8_t kCyan = 0x3;
inline constexpr uint8_t kRed = 0x4;
inline constexpr uint8_t kMagenta = 0x5;
inline constexpr uint8_t kBrown = 0x6;
inline constexpr uint8_t kLightGrey = 0x7;
inline constexpr uint8_t kDarkGrey = 0x8;
inline constexpr uint8_t kLightBlue = 0x9;
inline constexpr uint8_t kLightGreen = 0xA;
inline constexpr uint8_t kLightCyan = 0xB;
inline constexpr uint8_t kLightRed = 0xC;
inline constexpr uint8_t kLightMagenta = 0xD;
inline constexpr uint8_t kYellow = 0xE;
inline constexpr uint8_t kWhite = 0xF;

}  // namespace pc::colour

namespace pc {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

// clang-format off
constexpr std::array<Rgb, 16> kTextPalette = {{
  {0x00, 0x00, 0x00},  // 0 black
  {0x00, 0x00, 0xAA},  // 1 blue
  {0x00, 0xAA, 0x00},  // 2 green
  {0x00, 0xAA, 0xAA},  // 3 cyan
  {0xAA, 0x00, 0x00},  // 4 red
  {0xAA, 0x00, 0xAA},  // 5 magenta
  {0xAA, 0x55, 0x00},  // 6 brown
  {0xAA, 0xAA, 0xAA},  // 7 light grey
  {0x55, 0x55, 0x55},  // 8 dark grey
  {0x55, 0x55, 0xFF},  // 9 light blue
  {0x55, 0xFF, 0x55},  // A light green
  {0x55, 0xFF, 0xFF},  // B light cyan
  {0xFF, 0x55, 0x55},  // C light red
  {0xFF, 0x55, 0xFF},  // D light magenta
  {0xFF, 0xFF, 0x55},  // E yellow
  {0xFF, 0xFF, 0xFF},  // F white
}};
// clang-format on

}  // namespace pc
