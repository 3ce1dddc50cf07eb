/*
 * Checks the calculator's six-byte numbers in three ways: known values against their exact bytes,
 * chosen operands at ties and at the ends of the range, and random operand pairs against an exact
 * reference. The reference decodes each operand into a sign, a 40-bit integer and a power of two,
 * works on them in BigUint without loss, and rounds once at the end in ReferenceRound. Results
 * travel as optionals, where an empty one means overflow or division by zero, while a result too
 * small for the format is a plain zero. Many comparisons go through Hex, so that a failure shows
 * bytes.
 */
#include "calc/calc_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/calc/big_uint.h"

namespace calc {
namespace {

using Bytes = std::array<std::uint8_t, 6>;

// Gives the bytes in storage order, "81 00 00 00 00 00" for 1. The word for an empty optional lets
// a missing result be compared and printed like any other.
std::string Hex(const std::optional<CalcNumber>& value) {
  if (!value) return "overflow";
  std::string out;
  // Two digits, a space and the terminating zero.
  char buffer[4];
  for (std::uint8_t b : value->bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ", b);
    out += buffer;
  }
  out.pop_back();
  return out;
}

CalcNumber Int(std::int64_t value) {
  return FromInteger(value);
}

// Rounded by the Divide under test when the quotient is not exact. The result is dereferenced
// unchecked, so the denominator must not be zero.
CalcNumber Ratio(std::int64_t numerator, std::int64_t denominator) {
  return *Divide(Int(numerator), Int(denominator));
}

// 2^power, built by exact doublings or halvings.
CalcNumber PowerOfTwo(int power) {
  // Each step changes only the exponent, so nothing is rounded. The power has to lie in -128 to
  // 126: below that the value becomes zero, above it the dereferenced product is empty.
  CalcNumber value = Int(1);
  const CalcNumber step = power >= 0 ? Int(2) : Ratio(1, 2);
  for (int i = 0; i < std::abs(power); ++i) value = *Multiply(value, step);
  return value;
}

// Byte 0 is the exponent plus 129, and bytes 1 to 5 hold the fraction, lowest byte first. The
// leading 1 of the significand is not stored; its place, the top bit of byte 5, holds the sign. So
// 10 = 1.25 * 2^3 has 3 + 129 = 0x84 and a quarter of 0x80, 0x20, in byte 5; -2.5 = -1.25 * 2 has
// 0x82 and 0x20 + 0x80 = 0xA0.
TEST(CalcNumberLayout, KnownValuesHaveTheirBytes) {
  struct Case {
    const char* name;
    CalcNumber value;
    Bytes bytes;
  };
  const Case cases[] = {
      {"1", Int(1), {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"-1", Int(-1), {0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
      {"0.5", Ratio(1, 2), {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"10", Int(10), {0x84, 0x00, 0x00, 0x00, 0x00, 0x20}},
      {"-2.5", Ratio(-5, 2), {0x82, 0x00, 0x00, 0x00, 0x00, 0xA0}},
      {"2/3", Ratio(2, 3), {0x80, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A}},
      {"1/3", Ratio(1, 3), {0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A}},
      {"0.1", Ratio(1, 10), {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
      // (2^40 - 1) * 2^87 = (2 - 2^-39) * 2^126
      {"largest",
       *Multiply(Int((std::int64_t{1} << 40) - 1), PowerOfTwo(87)),
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"smallest", PowerOfTwo(-128), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"0", Int(0), {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(c.value), Hex(CalcNumber{c.bytes})) << c.name;
  }
  // Taken by position: a row added above "largest" or "smallest" shifts these two indexes.
  EXPECT_EQ(kLargestCalcNumber, cases[8].value);
  EXPECT_EQ(kSmallestCalcNumber, cases[9].value);
}

TEST(CalcNumberLayout, ExponentZeroIsZeroWhateverTheOtherBytes) {
  // The last byte, 0x9A, has the sign bit set, yet the number must not count as negative.
  const CalcNumber junk{{0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}};
  EXPECT_TRUE(IsZero(junk));
  EXPECT_FALSE(IsNegative(junk));
  EXPECT_FALSE(IsZero(kSmallestCalcNumber));
  // Whatever an operation makes of such a zero is the all-zero pattern.
  EXPECT_EQ(Hex(Add(junk, junk)), Hex(CalcNumber{}));
  EXPECT_EQ(Hex(Negate(junk)), Hex(CalcNumber{}));
  EXPECT_EQ(Hex(Multiply(junk, Int(5))), Hex(CalcNumber{}));
  EXPECT_EQ(Hex(Add(Int(7), junk)), Hex(Int(7)));
}

// There is no negative zero: the sign of a factor, a dividend's divisor or a cancelled operand
// must not survive in the bytes.
TEST(CalcNumberArithmetic, EveryZeroResultIsAllZeroBytes) {
  const std::optional<CalcNumber> zeros[] = {
      Subtract(Int(5), Int(5)),       Add(Int(-5), Int(5)),    Multiply(Int(-1), Int(0)),
      Multiply(Int(0), Int(-3)),      Divide(Int(0), Int(-7)), Subtract(Int(0), Int(0)),
      Add(Ratio(-1, 3), Ratio(1, 3)), Negate(Int(0)),
  };
  for (const auto& zero : zeros) EXPECT_EQ(Hex(zero), "00 00 00 00 00 00");
}

TEST(CalcNumberArithmetic, SmallExamples) {
  EXPECT_EQ(Add(Int(12), Int(3)), Int(15));
  EXPECT_EQ(Subtract(Int(10), Int(4)), Int(6));
  EXPECT_EQ(Subtract(Int(4), Int(10)), Int(-6));
  EXPECT_EQ(Multiply(Int(-5), Int(5)), Int(-25));
  EXPECT_EQ(Divide(Int(10), Int(4)), Ratio(5, 2));
  EXPECT_EQ(Divide(Int(8), Int(8)), Int(1));
  // Both sides are rounded and still meet. In units of the last bit, 3/10 lies 0.6 above
  // 0x9999999999 and the sum of the rounded operands 0.75 above it, so both become 0x999999999A.
  EXPECT_EQ(Add(Ratio(1, 10), Ratio(2, 10)), Ratio(3, 10));
  EXPECT_EQ(Negate(Int(3)), Int(-3));
}

// From 2^40 on, 40 bits reach only the even integers, so adding 1 lands exactly halfway. The "tie
// up" row would fail under rounding half to even, which gives 2^40, and the negative rows would
// fail under rounding halves towards plus infinity.
TEST(CalcNumberArithmetic, HalvesRoundAwayFromZeroInBothSigns) {
  constexpr std::int64_t kTop = std::int64_t{1} << 40;  // one unit is 2 here
  // These two are 1 minus and plus 2^-20, both exact. Added to 2^40 they fall just short of the
  // halfway point and just past it, so the low bits shifted out still have to count.
  const CalcNumber just_below_one = Ratio((1 << 20) - 1, 1 << 20);
  const CalcNumber just_above_one = Ratio((1 << 20) + 1, 1 << 20);
  // Its highest bit is 2^-1 and its lowest 2^-40, exactly the 40 bits there are, so this sum is
  // not rounded.
  const CalcNumber half_and_bit = *Add(Ratio(1, 2), PowerOfTwo(-40));
  struct Case {
    const char* name;
    std::optional<CalcNumber> result;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"tie up", Add(Int(kTop), Int(1)), kTop + 2},
      {"tie up from odd", Add(Int(kTop + 2), Int(1)), kTop + 4},
      {"below tie", Add(Int(kTop), just_below_one), kTop},
      {"above tie", Add(Int(kTop), just_above_one), kTop + 2},
      {"negative tie", Add(Int(-kTop), Int(-1)), -kTop - 2},
      {"negative tie from odd", Subtract(Int(-kTop - 2), Int(1)), -kTop - 4},
      {"negative below tie", Subtract(Int(-kTop), just_below_one), -kTop},
      {"negative above tie", Subtract(Int(-kTop), just_above_one), -kTop - 2},
      {"difference tie", Subtract(Int(kTop + 4), Int(3)), kTop + 2},
      // 2^40 - (0.5 + 2^-40): the far-away bit takes it just below the tie.
      {"difference below tie", Subtract(Int(kTop), half_and_bit), kTop - 1},
      {"negative difference below tie", Add(Int(-kTop), half_and_bit), -kTop + 1},
      {"product tie", Multiply(Int((1 << 20) + 1), Int((1 << 20) + 1)),
       kTop + (std::int64_t{1} << 21) + 2},
      {"negative product tie", Multiply(Int(-(1 << 20) - 1), Int((1 << 20) + 1)),
       -kTop - (std::int64_t{1} << 21) - 2},
      {"conversion tie", std::optional<CalcNumber>(Int(kTop + 1)), kTop + 2},
      {"negative conversion tie", std::optional<CalcNumber>(Int(-kTop - 1)), -kTop - 2},
  };
  for (const Case& c : cases) {
    // Every expected value has at most 40 significant bits.
    EXPECT_EQ(Hex(c.result), Hex(Int(c.expected))) << c.name;
  }
}

// Going below the range is no failure: the result is present and all zero bytes, whatever its
// sign.
TEST(CalcNumberArithmetic, ResultsBelowTheSmallestBecomeZero) {
  const CalcNumber smallest = kSmallestCalcNumber;
  EXPECT_EQ(Hex(Multiply(smallest, Ratio(1, 2))), Hex(CalcNumber{}));
  // Three quarters of the smallest value is nearer to it than to zero, and still becomes zero.
  EXPECT_EQ(Hex(Multiply(Negate(smallest), Ratio(3, 4))), Hex(CalcNumber{}));
  EXPECT_EQ(Hex(Divide(smallest, Int(-3))), Hex(CalcNumber{}));
  // 2^-128 * 1.5 - 2^-128 = 2^-129: there are no smaller steps.
  const CalcNumber one_and_half = *Multiply(smallest, Ratio(3, 2));
  EXPECT_EQ(Hex(Subtract(one_and_half, smallest)), Hex(CalcNumber{}));
  EXPECT_EQ(Divide(smallest, Int(1)), smallest);
  // The test applies to the rounded result: (1 + 2^-39)(1 - 2^-39) 2^-128 is
  // just below 2^-128 but rounds to it.
  const CalcNumber step = PowerOfTwo(-103);
  // 2^-103 is 2^-64 * 2^-39, one unit in the last place of 2^-64, so both sums are exact.
  const CalcNumber up = *Add(PowerOfTwo(-64), step);
  const CalcNumber down = *Subtract(PowerOfTwo(-64), step);
  EXPECT_EQ(Hex(Multiply(up, down)), Hex(smallest));
}

TEST(CalcNumberArithmetic, ResultsAboveTheLargestAreOverflows) {
  const CalcNumber largest = kLargestCalcNumber;
  // The range ends just below 2^127, about 1.7 * 10^38: 10^20 fits and its square does not.
  const CalcNumber ten_to_20 = *Multiply(Int(10'000'000'000), Int(10'000'000'000));
  EXPECT_FALSE(Add(largest, largest));
  EXPECT_FALSE(Subtract(Negate(largest), largest));
  EXPECT_FALSE(Multiply(largest, Int(2)));
  EXPECT_FALSE(Multiply(ten_to_20, ten_to_20));
  EXPECT_FALSE(Multiply(Negate(ten_to_20), ten_to_20));
  EXPECT_FALSE(Divide(Int(1), kSmallestCalcNumber));
  EXPECT_FALSE(Divide(Int(2), PowerOfTwo(-127)));
  // Half a unit (2^86) above the largest rounds up, out of range; less stays.
  EXPECT_FALSE(Add(largest, PowerOfTwo(86)));
  EXPECT_EQ(Add(largest, PowerOfTwo(85)), largest);
  // 2^126 is the highest power of two in the range.
  EXPECT_EQ(Divide(Int(1), PowerOfTwo(-126)), PowerOfTwo(126));
  EXPECT_EQ(Multiply(largest, Int(1)), largest);
}

TEST(CalcNumberArithmetic, DivisionByZeroIsReportedLikeOverflow) {
  EXPECT_FALSE(Divide(Int(1), Int(0)));
  EXPECT_FALSE(Divide(Int(0), Int(0)));
  // The divisor is zero by its exponent byte alone, though its other bits are all set.
  EXPECT_FALSE(Divide(Int(5), CalcNumber{{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}));
}

// ---------------------------------------------------------------------------
// Differential check against an exact reference in arbitrary precision.

// A non-zero value decoded from its bytes: (-1)^negative * m * 2^power.
struct Decoded {
  bool negative = false;
  // Includes the leading 1, so it lies from 2^39 to 2^40 - 1.
  std::uint64_t m = 0;
  int power = 0;
};

// The value must not be zero, since the leading 1 is put in unconditionally where the sign bit
// was. For 10 the fraction is 2^37, so m = 2^39 + 2^37 and power = 132 - 129 - 39 = -36, which
// gives 8 + 2.
Decoded Decode(CalcNumber value) {
  std::uint64_t fraction = 0;
  for (int i = 1; i <= 5; ++i) fraction |= std::uint64_t{value.bytes[i]} << (8 * (i - 1));
  return Decoded{(fraction >> 39) != 0,
                 (fraction & ((std::uint64_t{1} << 39) - 1)) | (std::uint64_t{1} << 39),
                 value.bytes[0] - 129 - 39};
}

// The exact quantity (-1)^negative * numerator / denominator * 2^power,
// rounded to 40 bits, half away from zero, by remainder comparison.
std::optional<CalcNumber> ReferenceRound(bool negative, const BigUint& numerator,
                                         const BigUint& denominator, int power) {
  // A zero numerator would never yield a 40-bit quotient and the loop below would not end.
  // Operands that cancel come in this way.
  if (numerator.IsZero()) return CalcNumber{};
  // The bit lengths fix the ratio to within a factor of two either way, so the first quotient lies
  // between 2^39 and 2^41 and at most one step down follows. For 1/1 the shift starts at 40, the
  // quotient 2^40 is too long, and shift 39 gives 2^39.
  int shift = 40 - (numerator.BitLength() - denominator.BitLength());
  std::uint64_t quotient = 0;
  BigUint remainder;
  BigUint divisor;
  for (;;) {
    // A negative shift scales the divisor up instead of the numerator down, which would lose bits
    // that the rounding needs.
    remainder = shift >= 0 ? numerator << shift : numerator;
    divisor = shift >= 0 ? denominator : denominator << -shift;
    quotient = 0;
    // numerator * 2^shift / divisor < 2^41 by the choice of shift.
    BigUint part = divisor << 41;
    // Binary long division: part is divisor * 2^bit, and what is left at the end is smaller than
    // the divisor.
    for (int bit = 41; bit >= 0; --bit, part = part >> 1) {
      if (part <= remainder) {
        remainder = remainder - part;
        quotient |= std::uint64_t{1} << bit;
      }
    }
    if (quotient >= (std::uint64_t{1} << 40)) {
      --shift;
    } else if (quotient < (std::uint64_t{1} << 39)) {
      ++shift;
    } else {
      break;
    }
  }
  // Twice the remainder equal to the divisor is the exact tie. The quotient is a magnitude, so
  // counting up moves away from zero for both signs.
  if (remainder + remainder >= divisor) ++quotient;
  // Rounding up 2^40 - 1 makes 2^40, one bit too long; halving it is exact.
  if (quotient == (std::uint64_t{1} << 40)) {
    quotient >>= 1;
    --shift;
  }
  // value = quotient * 2^(power - shift) = (quotient / 2^39) * 2^(e - 129)
  const int exponent = power - shift + 39 + 129;
  // Tested after rounding, so a value just under the smallest that rounds up to it is kept.
  if (exponent < 1) return CalcNumber{};
  if (exponent > 255) return std::nullopt;
  CalcNumber out;
  out.bytes[0] = static_cast<std::uint8_t>(exponent);
  const std::uint64_t fraction =
      (quotient - (std::uint64_t{1} << 39)) | (negative ? std::uint64_t{1} << 39 : 0);
  for (int i = 1; i <= 5; ++i) out.bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
  return out;
}

// Failure messages print the number, from 0 for kAdd to 3 for kDivide.
enum class Op { kAdd, kSubtract, kMultiply, kDivide };

// Zeros are dealt with before Decode, which cannot represent them, and division by zero before
// that, so that 0/0 is empty too. Subtraction becomes addition of the negated b.
std::optional<CalcNumber> Reference(Op op, CalcNumber a, CalcNumber b) {
  if (op == Op::kDivide && IsZero(b)) return std::nullopt;
  if (op == Op::kSubtract) b = Negate(b);
  if (IsZero(a) || IsZero(b)) {
    if (op == Op::kMultiply || op == Op::kDivide) return CalcNumber{};
    return IsZero(a) ? (IsZero(b) ? CalcNumber{} : b) : a;
  }
  const Decoded x = Decode(a);
  const Decoded y = Decode(b);
  switch (op) {
    case Op::kMultiply:
      return ReferenceRound(x.negative != y.negative, BigUint(x.m) * BigUint(y.m), BigUint(1),
                            x.power + y.power);
    case Op::kDivide:
      return ReferenceRound(x.negative != y.negative, BigUint(x.m), BigUint(y.m),
                            x.power - y.power);
    case Op::kAdd:
    case Op::kSubtract:
      break;
  }
  // Brings both to the smaller power, so they are integers in the same unit. Exponents differ by
  // up to 254, which makes the shifted operand up to 294 bits long and is why BigUint is needed.
  const int low = std::min(x.power, y.power);
  const BigUint xs = BigUint(x.m) << (x.power - low);
  const BigUint ys = BigUint(y.m) << (y.power - low);
  if (x.negative == y.negative) return ReferenceRound(x.negative, xs + ys, BigUint(1), low);
  // The larger magnitude gives the sign and stands first, as BigUint's subtraction requires.
  if (xs >= ys) return ReferenceRound(x.negative, xs - ys, BigUint(1), low);
  return ReferenceRound(y.negative, ys - xs, BigUint(1), low);
}

// A single engine serves every draw, so adding, removing or moving one changes all operands after
// it.
class RandomOperands {
 public:
  explicit RandomOperands(std::uint64_t seed) : engine_(seed) {}

  // Fractions with random runs of low zero bits or only a few bits set make
  // exact results, ties and cancellations common; some operands are zero.
  CalcNumber Next(int exponent) {
    if (Uniform(0, 99) == 0) return CalcNumber{};
    std::uint64_t fraction = engine_() & ((std::uint64_t{1} << 39) - 1);
    // With 39 zeros the whole fraction is cleared and the number is a power of two.
    const int zeros = static_cast<int>(Uniform(0, 39));
    fraction &= ~((std::uint64_t{1} << zeros) - 1);
    // All ones or all zeros, where a carry or a borrow runs through every digit.
    if (Uniform(0, 9) == 0) fraction = Uniform(0, 1) ? (std::uint64_t{1} << 39) - 1 : 0;
    if (Uniform(0, 4) == 0) {  // a few scattered bits: far-apart digits
      fraction = 0;
      for (std::uint64_t bits = Uniform(1, 3); bits > 0; --bits) {
        fraction |= std::uint64_t{1} << Uniform(0, 38);
      }
    }
    if (Uniform(0, 1)) fraction |= std::uint64_t{1} << 39;
    CalcNumber out;
    out.bytes[0] = static_cast<std::uint8_t>(exponent);
    for (int i = 1; i <= 5; ++i)
      out.bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
    return out;
  }

  // Both ends are included.
  std::uint64_t Uniform(std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>(low, high)(engine_);
  }

 private:
  std::mt19937_64 engine_;
};

TEST(CalcNumberArithmetic, AgreesWithExactReference) {
  constexpr int kPairs = 40000;
  RandomOperands random(20240611);
  int mismatches = 0;
  int overflows = 0;
  int underflows = 0;
  for (int n = 0; n < kPairs; ++n) {
    const int ea = static_cast<int>(random.Uniform(1, 255));
    // Mostly close exponents (where digits interact), sometimes any pair
    // (where results leave the range).
    int eb = static_cast<int>(random.Uniform(1, 255));
    // Three pairs in four have exponents at most 45 apart. That is more than the 40 digits, so
    // some smaller operands lie wholly below the larger one's last bit.
    if (n % 4 != 0) eb = std::clamp(ea + static_cast<int>(random.Uniform(0, 90)) - 45, 1, 255);
    const CalcNumber a = random.Next(ea);
    const CalcNumber b = random.Next(eb);
    const std::pair<Op, std::optional<CalcNumber>> results[] = {
        {Op::kAdd, Add(a, b)},
        {Op::kSubtract, Subtract(a, b)},
        {Op::kMultiply, Multiply(a, b)},
        {Op::kDivide, Divide(a, b)},
    };
    for (const auto& [op, got] : results) {
      const std::optional<CalcNumber> want = Reference(op, a, b);
      if (!want) ++overflows;
      // A sum can be zero by plain cancellation, so only products and quotients are counted as
      // running below the range.
      const bool scaling = op == Op::kMultiply || op == Op::kDivide;
      if (scaling && want && IsZero(*want) && !IsZero(a)) ++underflows;
      // Only the first ten mismatches are printed; the rest are just counted.
      if (got != want && ++mismatches <= 10) {
        ADD_FAILURE() << "op " << static_cast<int>(op) << " a=" << Hex(a) << " b=" << Hex(b)
                      << " got " << Hex(got) << " want " << Hex(want);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The operands did reach both ends of the range.
  EXPECT_GT(overflows, 100);
  EXPECT_GT(underflows, 100);
}

}  // namespace
}  // namespace calc
