// Text conversions of CalcNumber: the fixed-point display text and the value
// of a typed number text.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "calc/calc_number.h"

namespace calc {

// A short text held in place. Room for the longest fixed-point text (a sign,
// 39 integer digits, the point and 9 decimals) and its padding.
struct NumberText {
  static constexpr std::size_t kCapacity = 64;

  std::array<char, kCapacity> chars{};
  std::size_t length = 0;

  std::string_view View() const { return {chars.data(), length}; }
};

// Capacity argument meaning "keep the whole text".
inline constexpr std::size_t kNoCapacityLimit = NumberText::kCapacity;

// The value with `decimals` places (0..9; other counts are brought into that
// range), rounded from its first twelve decimal digits to at most 11
// significant digits, right-aligned with spaces in `width` characters and then
// cut to its first `capacity` characters. Width and capacity are limited to
// NumberText::kCapacity.
NumberText FormatFixed(CalcNumber value, std::size_t width, int decimals, std::size_t capacity);

// The value of a text of leading spaces, an optional sign, digits and at most
// one point (at least one digit or the point). A malformed text gives zero,
// and so does a text whose digits do not fit in a CalcNumber.
CalcNumber ParseNumber(std::string_view text);

}  // namespace calc
