#include "calc/number_text.h"

#include <algorithm>
#include <cstdint>

namespace calc {
namespace {

// Unsigned 256-bit integer, least significant 32-bit limb first. Big enough
// for a 40-bit significand times 10^50, the most the digit extraction needs.
class Wide {
 public:
  explicit Wide(std::uint64_t value) {
    limbs_[0] = static_cast<std::uint32_t>(value);
    limbs_[1] = static_cast<std::uint32_t>(value >> 32);
  }

  void MultiplySmall(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
  }

  // Floor division; floors of floors compose, so chained calls stay exact.
  void DivideSmall(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = kLimbs; i-- > 0;) {
      const std::uint64_t current = (remainder << 32) | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(current / divisor);
      remainder = current % divisor;
    }
  }

  void ShiftLeft(int bits) {
    for (; bits >= 32; bits -= 32) {
      std::copy_backward(limbs_.begin(), limbs_.end() - 1, limbs_.end());
      limbs_[0] = 0;
    }
    if (bits == 0) return;
    for (std::size_t i = kLimbs; i-- > 1;) {
      limbs_[i] = (limbs_[i] << bits) | (limbs_[i - 1] >> (32 - bits));
    }
    limbs_[0] <<= bits;
  }

  void ShiftRight(int bits) {
    for (; bits >= 32; bits -= 32) {
      std::copy(limbs_.begin() + 1, limbs_.end(), limbs_.begin());
      limbs_[kLimbs - 1] = 0;
    }
    if (bits == 0) return;
    for (std::size_t i = 0; i + 1 < kLimbs; ++i) {
      limbs_[i] = (limbs_[i] >> bits) | (limbs_[i + 1] << (32 - bits));
    }
    limbs_[kLimbs - 1] >>= bits;
  }

  // Only called once the value is known to be below 2^64.
  std::uint64_t Low64() const { return (std::uint64_t{limbs_[1]} << 32) | limbs_[0]; }

 private:
  static constexpr std::size_t kLimbs = 8;
  std::array<std::uint32_t, kLimbs> limbs_{};
};

constexpr int kStringDigits = 12;
constexpr int kMaxKeptDigits = 11;
constexpr std::uint64_t kLowestThirteenDigit = 1'000'000'000'000;

struct DigitString {
  std::array<std::uint8_t, kStringDigits> digits{};
  int exponent = 0;  // power of ten of the first digit
};

// floor(|value| * 10^power) for a non-zero value.
std::uint64_t ScaledFloor(CalcNumber value, int power) {
  std::uint64_t significand = 0;
  for (int i = 5; i >= 1; --i) significand = (significand << 8) | value.bytes[i];
  significand &= (std::uint64_t{1} << kSignificantBits) - 1;
  significand |= std::uint64_t{1} << (kSignificantBits - 1);
  const int binary_power = value.bytes[0] - kExponentBias - (kSignificantBits - 1);

  Wide n(significand);
  for (int left = power; left > 0; left -= 9) {
    std::uint32_t factor = 1;
    for (int i = 0; i < std::min(left, 9); ++i) factor *= 10;
    n.MultiplySmall(factor);
  }
  if (binary_power >= 0) {
    n.ShiftLeft(binary_power);
  } else {
    n.ShiftRight(-binary_power);
  }
  for (int left = -power; left > 0; left -= 9) {
    std::uint32_t divisor = 1;
    for (int i = 0; i < std::min(left, 9); ++i) divisor *= 10;
    n.DivideSmall(divisor);
  }
  return n.Low64();
}

// The exact first twelve decimal digits of |value| (truncated) and the power
// of ten of the first one.
DigitString FirstTwelveDigits(CalcNumber value) {
  DigitString out;
  if (IsZero(value)) return out;
  // |value| lies in [2^n, 2^(n+1)), so its power of ten is floor(n log10 2)
  // or one more. (n * 1233) >> 12 equals floor(n log10 2) for every n from
  // -128 to 126 (checked exactly), so the first estimate is never too high.
  const int n = value.bytes[0] - kExponentBias;
  int exponent = (n * 1233) >> 12;
  std::uint64_t twelve = ScaledFloor(value, kStringDigits - 1 - exponent);
  if (twelve >= kLowestThirteenDigit) {
    ++exponent;
    twelve /= 10;
  }
  out.exponent = exponent;
  for (int i = kStringDigits; i-- > 0;) {
    out.digits[i] = static_cast<std::uint8_t>(twelve % 10);
    twelve /= 10;
  }
  return out;
}

class TextBuilder {
 public:
  void Put(char c) {
    if (text_.length < NumberText::kCapacity) text_.chars[text_.length++] = c;
  }
  const NumberText& Text() const { return text_; }

 private:
  NumberText text_;
};

}  // namespace

NumberText FormatFixed(CalcNumber value, std::size_t width, int decimals, std::size_t capacity) {
  decimals = std::clamp(decimals, 0, 9);
  DigitString s = FirstTwelveDigits(value);

  // Keep k digits, rounded on digit k + 1; everything after counts as 0.
  const int kept = s.exponent + decimals + 1;
  if (kept < 0) {
    s.digits.fill(0);
  } else {
    const int k = std::min(kept, kMaxKeptDigits);
    const bool round_up = s.digits[k] >= 5;
    std::fill(s.digits.begin() + k, s.digits.end(), 0);
    if (round_up) {
      int i = k - 1;
      for (; i >= 0 && s.digits[i] == 9; --i) s.digits[i] = 0;
      if (i >= 0) {
        ++s.digits[i];
      } else {  // carried out of the first digit (or k = 0)
        s.digits[0] = 1;
        ++s.exponent;
      }
    }
  }
  // Digit `position` of the string, counted from 1; outside it a 0.
  const auto digit = [&s](int position) {
    const bool inside = position >= 1 && position <= kStringDigits;
    return static_cast<char>('0' + (inside ? s.digits[position - 1] : 0));
  };

  TextBuilder body;
  if (IsNegative(value)) body.Put('-');
  if (s.exponent < 0) {
    body.Put('0');
  } else {
    for (int position = 1; position <= s.exponent + 1; ++position) body.Put(digit(position));
  }
  if (decimals > 0) {
    body.Put('.');
    // The place 10^-j holds digit E + 1 + j, so the zeros after the point
    // of a value below 0.1 come out of the positions before the string.
    for (int j = 1; j <= decimals; ++j) body.Put(digit(s.exponent + 1 + j));
  }

  const std::string_view text = body.Text().View();
  TextBuilder fitted;
  for (std::size_t i = text.size(); i < std::min(width, NumberText::kCapacity); ++i)
    fitted.Put(' ');
  for (char c : text) fitted.Put(c);
  NumberText out = fitted.Text();
  out.length = std::min(out.length, capacity);
  return out;
}

// The value is the whole number of all digits read, built in CalcNumber
// arithmetic as value * 10 + digit with every operation rounded, then
// divided once by 10^(fraction digits), that power also built by rounded
// multiplications. Integers below 2^40 are exact in CalcNumber, so while
// the whole number stays below 2^40, and for powers up to 10^17, plain
// integer steps give the same values as the rounded ones, only faster.
CalcNumber ParseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return CalcNumber{};
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  const auto is_digit = [&text](std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
  };
  const std::size_t integer_begin = i;
  while (is_digit(i)) ++i;
  const std::size_t integer_end = i;
  std::size_t fraction_begin = i;
  if (i < text.size()) {
    if (text[i] != '.') return CalcNumber{};
    fraction_begin = ++i;
    while (is_digit(i)) ++i;
    if (i < text.size()) return CalcNumber{};
  } else if (integer_end == integer_begin) {
    return CalcNumber{};  // a sign alone
  }
  const std::size_t fraction_digits = text.size() - fraction_begin;

  constexpr std::uint64_t kExactBelow = std::uint64_t{1} << kSignificantBits;
  const CalcNumber ten = FromInteger(10);
  std::uint64_t exact = 0;
  bool is_exact = true;
  CalcNumber whole{};
  for (std::size_t at = integer_begin; at < text.size(); ++at) {
    if (at == integer_end && at < fraction_begin) continue;  // the point
    const std::uint64_t digit = static_cast<std::uint64_t>(text[at] - '0');
    if (is_exact) {
      if (exact * 10 + digit < kExactBelow) {
        exact = exact * 10 + digit;
        continue;
      }
      whole = FromInteger(static_cast<std::int64_t>(exact));
      is_exact = false;
    }
    const std::optional<CalcNumber> shifted = Multiply(whole, ten);
    const std::optional<CalcNumber> sum =
        shifted ? Add(*shifted, FromInteger(static_cast<std::int64_t>(digit))) : std::nullopt;
    if (!sum) return CalcNumber{};  // more digits than the range holds
    whole = *sum;
  }
  if (is_exact) whole = FromInteger(static_cast<std::int64_t>(exact));

  constexpr std::size_t kExactPowers = 17;  // 10^17 = 2^17 * 5^17, 5^17 < 2^40
  std::uint64_t small_power = 1;
  for (std::size_t n = 0; n < std::min(fraction_digits, kExactPowers); ++n) small_power *= 10;
  CalcNumber power = FromInteger(static_cast<std::int64_t>(small_power));
  for (std::size_t n = kExactPowers; n < fraction_digits; ++n) {
    const std::optional<CalcNumber> next = Multiply(power, ten);
    if (!next) return CalcNumber{};
    power = *next;
  }
  const CalcNumber value = *Divide(whole, power);
  return negative ? Negate(value) : value;
}

}  // namespace calc
