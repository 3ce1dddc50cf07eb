/*
 * Checks both directions of the conversion between text and CalcNumber, a six-byte binary
 * floating-point value. Tables of hand-picked cases fix the layout and the accepted syntax, while
 * seeded random tests compare FormatFixed with exact big-integer arithmetic and ParseNumber with a
 * digit-by-digit model. The helpers build operands with the calculator's own rounded arithmetic
 * and unwrap the results unchecked, so their arguments must stay in range. Tests share no state
 * and can run in any order.
 */
#include "calc/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "tests/calc/big_uint.h"

namespace calc {
namespace {

CalcNumber Int(std::int64_t value) {
  return FromInteger(value);
}

// The quotient is rounded once when both integers fit in the 40-bit mantissa. The denominator must
// not be zero, because the result is unwrapped unchecked.
CalcNumber Ratio(std::int64_t numerator, std::int64_t denominator) {
  return *Divide(Int(numerator), Int(denominator));
}

// Exact through 10^17, because 5^17 still fits in 40 bits; beyond that a product may be rounded.
// Powers above 38 exceed the largest CalcNumber.
CalcNumber PowerOfTen(int power) {
  CalcNumber value = Int(1);
  for (int i = 0; i < power; ++i) value = *Multiply(value, Int(10));
  return value;
}

std::string Display(CalcNumber value, int decimals) {
  return std::string(FormatFixed(value, 15, decimals, 15).View());
}

std::string RightAligned(std::string_view text, std::size_t width) {
  // The comparison keeps the unsigned subtraction from wrapping when the text is wider than the
  // field; such a text comes back whole.
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + std::string(text);
}

// At most eleven significant digits are shown, and the twelfth only decides the rounding:
// 123456789012 becomes 12345678901 and a filler zero. Rounding works on the magnitude, so halves
// move away from zero, and a negative value keeps its sign even when all its shown digits are
// zero.
TEST(FormatFixed, DisplayExamples) {
  struct Case {
    const char* name;
    CalcNumber value;
    int decimals;
    const char* shown;  // without its leading spaces
  };
  const Case cases[] = {
      {"0", Int(0), 2, "0.00"},
      {"2.5", Ratio(5, 2), 0, "3"},
      {"10 / 4", Ratio(10, 4), 2, "2.50"},
      {"2 / 3", Ratio(2, 3), 2, "0.67"},
      {"0.004", Ratio(4, 1000), 2, "0.00"},
      {"0.006", Ratio(6, 1000), 2, "0.01"},
      {"-0.001", Ratio(-1, 1000), 2, "-0.00"},
      {"123.456", Ratio(123456, 1000), 2, "123.46"},
      {"twelve digits", Int(123456789012), 0, "123456789010"},
      {"10^12", PowerOfTen(12), 2, "1000000000000.0"},
      {"10^20", PowerOfTen(20), 2, "100000000000000"},
      {"1 / 3, 9 places", Ratio(1, 3), 9, "0.333333333"},
      {"1 / 3, no places", Ratio(1, 3), 0, "0"},
      {"10^13", PowerOfTen(13), 2, "10000000000000."},
      {"10^13, no places", PowerOfTen(13), 0, "10000000000000"},
      {"0.1 + 0.2", *Add(Ratio(1, 10), Ratio(2, 10)), 2, "0.30"},
      {"-2.5 rounds away from zero", Ratio(-5, 2), 0, "-3"},
      {"0.5 rounds up with no digit kept", Ratio(1, 2), 0, "1"},
      {"0.0004 keeps no digit", Ratio(4, 10000), 2, "0.00"},
      {"-0.0004 keeps its sign", Ratio(-4, 10000), 2, "-0.00"},
      {"9.96 carries into a new digit", Ratio(996, 100), 1, "10.0"},
      {"zero, no places", Int(0), 0, "0"},
      {"smallest", kSmallestCalcNumber, 9, "0.000000000"},
      {"-7.25", Ratio(-29, 4), 3, "-7.250"},
      // The predecessor of 10^11 is 99999999999.875: eleven nines round up.
      {"below 10^11", *Subtract(PowerOfTen(11), Ratio(1, 8)), 0, "100000000000"},
      {"below 10^11, 2 places", *Subtract(PowerOfTen(11), Ratio(1, 8)), 2, "100000000000.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Display(c.value, c.decimals), RightAligned(c.shown, 15)) << c.name;
  }
}

// The first twelve decimal digits of |value| as a number T (10^11 <= T <
// 10^12) and the power of ten E of the first one, from the exact value.
struct ExactDigits {
  std::uint64_t twelve = 0;
  int exponent = 0;
};

// For 123.5 this gives twelve = 123500000000 and exponent = 2. The value must not be zero: a
// leading mantissa bit is always supplied, so zero would be read as a tiny nonzero number.
ExactDigits ExactTwelveDigits(CalcNumber value) {
  // Bytes 1 to 5 hold the mantissa, lowest byte first. Bit 39 is stored as the sign, so it is
  // overwritten with the implied leading one. For 1.0, byte 0 is 129 and m is 2^39, giving 2^39 *
  // 2^-39.
  std::uint64_t m = std::uint64_t{1} << 39;
  for (int i = 1; i <= 5; ++i) m |= std::uint64_t{value.bytes[i]} << (8 * (i - 1));
  m &= (std::uint64_t{1} << 40) - 1;
  m |= std::uint64_t{1} << 39;
  const int power = value.bytes[0] - 168;  // |value| = m * 2^power
  const auto scaled = [&](int q) {         // floor(|value| * 10^q)
    BigUint n(m);
    // Multiplying before the right shift keeps the fraction bits that the shift would otherwise
    // discard. For negative q the divisions come last, and repeated floors equal a single floor of
    // the whole quotient.
    for (int i = 0; i < q; ++i) n = n * BigUint(10);
    n = power >= 0 ? n << power : n >> -power;
    for (int i = 0; i < -q; ++i) n = n / 10;
    return n;
  };
  ExactDigits out;
  // A first guess only: 3/10 approximates log10(2), and the division truncates towards zero.
  out.exponent = (value.bytes[0] - 129) * 3 / 10;
  // Moves the guess until the scaled value has twelve digits. For 10 the guess is 0, which gives
  // 10^12, so the exponent rises to 1 and gives 10^11. Flooring cannot change a comparison with an
  // integer bound, so the search does not swing back and forth.
  for (;;) {
    const BigUint t = scaled(11 - out.exponent);
    if (t < BigUint(100'000'000'000)) {
      --out.exponent;
    } else if (t >= BigUint(1'000'000'000'000)) {
      ++out.exponent;
    } else {
      out.twelve = t.ToU64();
      return out;
    }
  }
}

TEST(FormatFixed, ShowsTheExactTwelveDigitsRoundedAtTheLastPlace) {
  std::mt19937_64 engine(7);
  int mismatches = 0;
  for (int n = 0; n < 3000; ++n) {
    CalcNumber value;
    const std::uint64_t bits = engine();
    // The exponent byte runs from 1 to 255 and is never 0, which ExactTwelveDigits could not
    // handle.
    value.bytes[0] = static_cast<std::uint8_t>(1 + bits % 255);
    for (int i = 1; i <= 5; ++i) value.bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    const ExactDigits exact = ExactTwelveDigits(value);
    for (int decimals = 0; decimals <= 9; ++decimals) {
      // Expected: T, cut to the kept digits, rounded half up on the next one,
      // as a count of units of 10^-decimals.
      const int kept = decimals + exact.exponent + 1;
      // Stays zero when kept is negative: the value is then below a tenth of the last shown unit
      // and cannot round up.
      BigUint want;
      if (kept >= 0) {
        // One digit more than is kept survives the cut, and adding 5 rounds on it. For 2/3 at two
        // places kept is 2: 666666666666 is cut to 666, and 671 / 10 gives 67. Past eleven digits
        // the result is filled with zeros.
        const int capped = std::min(kept, 11);
        std::uint64_t t = exact.twelve;
        for (int i = 0; i < 11 - capped; ++i) t /= 10;
        want = BigUint((t + 5) / 10);
        for (int i = 0; i < kept - capped; ++i) want = want * BigUint(10);
      }
      // What is shown: sign, digits, the point and exactly `decimals` places.
      const NumberText formatted = FormatFixed(value, 0, decimals, kNoCapacityLimit);
      const std::string_view text = formatted.View();
      std::string_view rest = text;
      bool well_formed = true;
      if (IsNegative(value)) {
        well_formed = rest.starts_with('-');
        rest.remove_prefix(1);
      }
      const std::size_t point = rest.find('.');
      well_formed = well_formed && (decimals == 0 ? point == std::string_view::npos
                                                  : point == rest.size() - 1 - decimals);
      // Without a point, find returns npos, so the minimum makes the whole text the integer part.
      // It needs at least one digit, and a leading zero only when it stands alone.
      const std::size_t integer_digits = std::min(point, rest.size());
      well_formed = well_formed && integer_digits >= 1 && (integer_digits == 1 || rest[0] != '0');
      BigUint shown;
      // Skipping the point turns the text into a count of 10^-decimals units, the same unit as the
      // expected number.
      for (char c : rest) {
        if (c == '.') continue;
        well_formed = well_formed && c >= '0' && c <= '9';
        shown = shown * BigUint(10) + BigUint(static_cast<std::uint64_t>(c - '0'));
      }
      // Every mismatch is counted, but only the first ten are printed.
      if ((!well_formed || !(shown == want)) && ++mismatches <= 10) {
        ADD_FAILURE() << "text " << text << " decimals " << decimals << " digits " << exact.twelve
                      << " E " << exact.exponent;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(FormatFixed, TwelveDigitsAreTruncatedBeforeTheRounding) {
  // 12345678901.484375: the twelfth digit is 4, so nothing rounds up, though
  // the first twelve digits rounded would end in 5.
  const CalcNumber value = Ratio(12345678901 * 64 + 31, 64);
  EXPECT_EQ(Display(value, 0), "    12345678901");
  EXPECT_EQ(Display(Ratio(12345678901 * 64 + 32, 64), 0), "    12345678902");
}

TEST(FormatFixed, LongTextsAreCutToCapacity) {
  // Fourteen digits, the point and two places: 17 characters, 15 shown.
  EXPECT_EQ(FormatFixed(PowerOfTen(13), 15, 2, 15).View(), "10000000000000.");
  EXPECT_EQ(FormatFixed(PowerOfTen(20), 15, 2, 15).View(), "100000000000000");
  EXPECT_EQ(FormatFixed(PowerOfTen(20), 15, 2, kNoCapacityLimit).View(),
            "100000000000000000000.00");
  // Padding comes before the cut: "-0.33" gets ten leading blanks, and the first three characters
  // are all blanks.
  EXPECT_EQ(FormatFixed(Ratio(-1, 3), 15, 2, 3).View(), "   ");
}

// The width is a minimum, so longer texts push past it. Even the largest value shows eleven
// significant digits followed by zeros.
TEST(FormatFixed, MemoryLineKeepsTheWholeText) {
  EXPECT_EQ(FormatFixed(Int(1), 14, 2, kNoCapacityLimit).View(), "          1.00");
  const std::string largest = "17014118346" + std::string(28, '0');  // 39 digits
  EXPECT_EQ(FormatFixed(kLargestCalcNumber, 14, 2, kNoCapacityLimit).View(), largest + ".00");
  EXPECT_EQ(FormatFixed(Negate(kLargestCalcNumber), 14, 9, kNoCapacityLimit).View(),
            "-" + largest + ".000000000");
}

// Values are compared without tolerance. Leading blanks and one sign are accepted, but a trailing
// blank, a tab or an exponent makes the whole text count as 0.
TEST(ParseNumber, TextsAndValues) {
  struct Case {
    const char* text;
    CalcNumber value;
  };
  const Case cases[] = {
      {"12", Int(12)},
      {"+12", Int(12)},
      {"-1.5", Ratio(-3, 2)},
      {"12.", Int(12)},
      {".5", Ratio(1, 2)},
      {"   12", Int(12)},
      {"  -.25", Ratio(-1, 4)},
      {"007", Int(7)},
      {"123.456", Ratio(123456, 1000)},
      {"0.1", Ratio(1, 10)},
      {".001", Ratio(1, 1000)},  // one division by 10^3, not three by 10
      {"0.00000000000000001", Ratio(1, 100'000'000'000'000'000)},
      // Malformed texts and texts of no digits give 0.
      {".", Int(0)},
      {"-.", Int(0)},
      {"-0", Int(0)},
      {" -0.000", Int(0)},
      {"-", Int(0)},
      {"+", Int(0)},
      {"1.2.3", Int(0)},
      {"", Int(0)},
      {"   ", Int(0)},
      {"12-", Int(0)},
      {"12 ", Int(0)},
      {"1 2", Int(0)},
      {"--1", Int(0)},
      {"1e5", Int(0)},
      {"\t12", Int(0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

// The value of a digit text, step by step: whole = whole * 10 + digit, each
// operation rounded, then one division by 10^(fraction digits).
CalcNumber StepwiseValue(std::string_view digits, std::size_t fraction_digits) {
  CalcNumber whole{};
  for (char c : digits) whole = *Add(*Multiply(whole, Int(10)), Int(c - '0'));
  return *Divide(whole, PowerOfTen(static_cast<int>(fraction_digits)));
}

TEST(ParseNumber, LongTextsAreRoundedStepByStep) {
  std::mt19937_64 engine(11);
  int differs_from_one_rounding = 0;
  for (int n = 0; n < 2000; ++n) {
    std::string digits;
    const std::size_t length = 12 + engine() % 12;  // past 2^40, up to 23 digits
    for (std::size_t i = 0; i < length; ++i) digits += static_cast<char>('0' + engine() % 10);
    const std::size_t fraction_digits = engine() % (length + 1);
    const std::size_t point = length - fraction_digits;
    const std::string text = digits.substr(0, point) + '.' + digits.substr(point);
    const CalcNumber want = StepwiseValue(digits, fraction_digits);
    EXPECT_EQ(ParseNumber(text), want) << text;
    EXPECT_EQ(ParseNumber("-" + text), Negate(want)) << text;
    // The integer digits once rounded, for comparison: the steps do matter.
    if (fraction_digits == 0 && length <= 18 && !(want == Int(std::stoll(digits)))) {
      ++differs_from_one_rounding;
    }
  }
  // Proves that the sample contains texts for which rounding once would give another value;
  // otherwise the test could not tell the two methods apart.
  EXPECT_GT(differs_from_one_rounding, 0);
}

TEST(ParseNumber, ZeroIsAlwaysTheAllZeroPattern) {
  for (const char* text : {"-0", "-0.0", "-.", "+0", "-000.000"}) {
    // Comparing bytes rather than values also catches a sign bit left on zero.
    EXPECT_EQ(ParseNumber(text).bytes, (std::array<std::uint8_t, 6>{})) << text;
  }
}

TEST(ParseNumber, FifteenCharacterTextsNeverOverflow) {
  const CalcNumber nines = ParseNumber("999999999999999");
  EXPECT_FALSE(IsZero(nines));
  // The value rounds to 10^15 at eleven digits, which takes sixteen characters, so the last zero
  // is cut. The negative case loses its last zero the same way.
  EXPECT_EQ(Display(nines, 0), "100000000000000");
  EXPECT_EQ(Display(ParseNumber("-99999999999999"), 0), "-10000000000000");
}

TEST(ParseNumber, DigitsBeyondTheRangeGiveZero) {
  // Forty nines exceed the range while the digits accumulate. In the next text the digits amount
  // to just 1, but the divisor 10^46 is out of range.
  EXPECT_EQ(ParseNumber(std::string(40, '9')), Int(0));
  EXPECT_EQ(ParseNumber(std::string(".").append(45, '0').append("1")), Int(0));
  // 38 digits still fit.
  EXPECT_EQ(FormatFixed(ParseNumber(std::string(38, '9')), 15, 0, kNoCapacityLimit).View(),
            std::string("1").append(38, '0'));
}

}  // namespace
}  // namespace calc
