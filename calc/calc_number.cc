#include "calc/calc_number.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

namespace calc {
namespace {

// A non-zero value as sign, biased exponent and 40-bit significand m with the
// leading one made explicit: value = m * 2^(exponent - kScaleBias).
struct Unpacked {
  bool negative = false;
  int exponent = 0;
  std::uint64_t significand = 0;
};

constexpr int kFractionBits = kSignificantBits - 1;
constexpr int kScaleBias = kExponentBias + kFractionBits;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kFractionBits;
constexpr int kMaxExponent = 255;

// The six bytes as the low 48 bits of a word, byte 0 lowest. On a
// little-endian host that is one copy; byte-wise code makes the compiler
// store single bytes and reload them as words, which stalls.
std::uint64_t ToWord(const CalcNumber& value) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, value.bytes.data(), value.bytes.size());
  } else {
    for (std::size_t i = value.bytes.size(); i-- > 0;) word = (word << 8) | value.bytes[i];
  }
  return word;
}

CalcNumber FromWord(std::uint64_t word) {
  CalcNumber out;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out.bytes.data(), &word, out.bytes.size());
  } else {
    for (std::uint8_t& b : out.bytes) {
      b = static_cast<std::uint8_t>(word);
      word >>= 8;
    }
  }
  return out;
}

Unpacked Unpack(CalcNumber value) {
  const std::uint64_t fraction = ToWord(value) >> 8;
  return Unpacked{(fraction >> 39) != 0, value.bytes[0],
                  (fraction & (kHiddenBit - 1)) | kHiddenBit};
}

CalcNumber Pack(bool negative, int exponent, std::uint64_t significand) {
  std::uint64_t fraction = significand & (kHiddenBit - 1);
  if (negative) fraction |= kHiddenBit;
  return FromWord((fraction << 8) | static_cast<std::uint64_t>(exponent));
}

// Rounds a magnitude given as floor(|x| / 2^scale), with |x| = that floor
// plus less than one unit, to 40 bits. Rounding half away from zero looks at
// one bit only (the first one dropped), and that bit of the floor is the
// bit of the exact value whenever at least one bit is dropped, so no sticky
// information is needed.
std::optional<CalcNumber> RoundPack(bool negative, std::uint64_t magnitude, int scale) {
  const int width = std::bit_width(magnitude);
  std::uint64_t significand = 0;
  if (width > kSignificantBits) {
    const int shift = width - kSignificantBits;
    significand = (magnitude >> shift) + ((magnitude >> (shift - 1)) & 1);
    scale += shift;
    if (significand == (kHiddenBit << 1)) {  // carried into a 41st bit
      significand >>= 1;
      ++scale;
    }
  } else {
    const int shift = kSignificantBits - width;
    significand = magnitude << shift;
    scale -= shift;
  }
  const int exponent = scale + kScaleBias;
  if (exponent < 1) return CalcNumber{};  // below 2^-128: zero
  if (exponent > kMaxExponent) return std::nullopt;
  return Pack(negative, exponent, significand);
}

CalcNumber Canonical(CalcNumber value) {
  return IsZero(value) ? CalcNumber{} : value;
}

// Adds b with its sign flipped when negate_b is set.
std::optional<CalcNumber> AddSigned(CalcNumber a, CalcNumber b, bool negate_b) {
  if (IsZero(b)) return Canonical(a);
  if (negate_b) b = Negate(b);
  if (IsZero(a)) return b;
  Unpacked big = Unpack(a);
  Unpacked small = Unpack(b);
  if (small.exponent > big.exponent ||
      (small.exponent == big.exponent && small.significand > big.significand)) {
    std::swap(big, small);
  }
  // 23 spare bits below the significands keep every bit of an aligned
  // operand that is at most 23 places smaller; past that, what is shifted
  // out only matters as "something was lost".
  constexpr int kGuardBits = 23;
  const int distance = big.exponent - small.exponent;
  const std::uint64_t big_bits = big.significand << kGuardBits;
  const std::uint64_t small_bits = small.significand << kGuardBits;
  std::uint64_t aligned = 0;
  bool lost = true;
  if (distance < 64) {
    aligned = small_bits >> distance;
    lost = distance > 0 && (small_bits & ((std::uint64_t{1} << distance) - 1)) != 0;
  }
  std::uint64_t magnitude = 0;
  if (big.negative == small.negative) {
    magnitude = big_bits + aligned;  // the floor: dropped bits only add
  } else {
    magnitude = big_bits - aligned - (lost ? 1 : 0);  // the floor of a difference
    if (magnitude == 0) return CalcNumber{};
  }
  return RoundPack(big.negative, magnitude, big.exponent - kScaleBias - kGuardBits);
}

}  // namespace

CalcNumber Negate(CalcNumber value) {
  if (IsZero(value)) return CalcNumber{};
  value.bytes[5] ^= 0x80;
  return value;
}

CalcNumber FromInteger(std::int64_t value) {
  if (value == 0) return CalcNumber{};
  const bool negative = value < 0;
  const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                           : static_cast<std::uint64_t>(value);
  return *RoundPack(negative, magnitude, 0);  // at most 2^63: never overflows
}

std::optional<CalcNumber> Add(CalcNumber a, CalcNumber b) {
  return AddSigned(a, b, false);
}

std::optional<CalcNumber> Subtract(CalcNumber a, CalcNumber b) {
  return AddSigned(a, b, true);
}

std::optional<CalcNumber> Multiply(CalcNumber a, CalcNumber b) {
  if (IsZero(a) || IsZero(b)) return CalcNumber{};
  const Unpacked x = Unpack(a);
  const Unpacked y = Unpack(b);
  // The 80-bit product does not fit 64 bits; its floor after dropping the
  // low 20 bits does: split x into 20-bit halves.
  constexpr int kHalf = 20;
  const std::uint64_t high = x.significand >> kHalf;
  const std::uint64_t low = x.significand & ((std::uint64_t{1} << kHalf) - 1);
  const std::uint64_t magnitude = high * y.significand + ((low * y.significand) >> kHalf);
  return RoundPack(x.negative != y.negative, magnitude,
                   x.exponent + y.exponent - 2 * kScaleBias + kHalf);
}

std::optional<CalcNumber> Divide(CalcNumber dividend, CalcNumber divisor) {
  if (IsZero(divisor)) return std::nullopt;
  if (IsZero(dividend)) return CalcNumber{};
  const Unpacked x = Unpack(dividend);
  const Unpacked y = Unpack(divisor);
  // floor(x * 2^48 / y), 24 quotient bits at a time so that every partial
  // remainder (below 2^40) shifted by 24 stays within 64 bits.
  constexpr int kStep = 24;
  std::uint64_t quotient = x.significand / y.significand;
  std::uint64_t remainder = x.significand % y.significand;
  for (int i = 0; i < 2; ++i) {
    remainder <<= kStep;
    quotient = (quotient << kStep) | (remainder / y.significand);
    remainder %= y.significand;
  }
  return RoundPack(x.negative != y.negative, quotient, x.exponent - y.exponent - 2 * kStep);
}

}  // namespace calc
