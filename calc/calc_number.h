// The calculator's number: a six-byte binary floating-point value with 40
// significant bits, and the four operations on it, each exact then rounded
// once. Integer arithmetic only, so results are the same on every host.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace calc {

// Byte 0: biased power-of-two exponent e (0 means the value is zero).
// Bytes 1..5: 39-bit fraction f, least significant byte first; bits 0..6 of
// byte 5 hold the top fraction bits and bit 7 of byte 5 is the sign.
// Value = (-1)^s * (1 + f / 2^39) * 2^(e - 129).
struct CalcNumber {
  std::array<std::uint8_t, 6> bytes{};

  bool operator==(const CalcNumber&) const = default;
};

static_assert(sizeof(CalcNumber) == 6);

inline constexpr int kExponentBias = 129;
inline constexpr int kSignificantBits = 40;

// The largest magnitude, (2 - 2^-39) * 2^126.
inline constexpr CalcNumber kLargestCalcNumber{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}};
// The smallest non-zero magnitude, 2^-128.
inline constexpr CalcNumber kSmallestCalcNumber{{0x01, 0x00, 0x00, 0x00, 0x00, 0x00}};

// An exponent byte of 0 means zero whatever the other bytes hold.
constexpr bool IsZero(CalcNumber value) {
  return value.bytes[0] == 0;
}

// True for a non-zero value with its sign bit set.
constexpr bool IsNegative(CalcNumber value) {
  return !IsZero(value) && (value.bytes[5] & 0x80) != 0;
}

// Flips the sign of a non-zero value; zero stays the all-zero pattern.
CalcNumber Negate(CalcNumber value);

// The integer rounded to 40 significant bits (exact up to 2^40 in magnitude).
CalcNumber FromInteger(std::int64_t value);

// Each operation rounds the exact result once to the nearest 40-bit value,
// a half away from zero. A rounded magnitude below 2^-128 becomes zero. A
// rounded magnitude above the largest value, or a division by zero, gives
// std::nullopt so that the caller can keep its state.
std::optional<CalcNumber> Add(CalcNumber a, CalcNumber b);
std::optional<CalcNumber> Subtract(CalcNumber a, CalcNumber b);
std::optional<CalcNumber> Multiply(CalcNumber a, CalcNumber b);
std::optional<CalcNumber> Divide(CalcNumber dividend, CalcNumber divisor);

}  // namespace calc
