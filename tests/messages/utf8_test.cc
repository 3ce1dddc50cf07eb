/*
 * Checks a UTF-8 decoder against a table of byte strings. Every row goes through both DecodeUtf8,
 * which can report a character as cut short, and DecodeUtf8Whole, which takes the text as
 * complete; the second's expected result is derived from the first's. A separate test starts
 * decoding at offsets inside a longer string.
 */
#include "messages/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_names.h"

namespace messages {
namespace {

struct Utf8Case {
  std::string text;
  Utf8Status status;
  char32_t code_point;  // for kChar
  // For kBad this is 1 whatever bytes follow; for kCutShort it counts the bytes present, so e2 94
  // gives 2.
  size_t length;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
  // Where char is signed, 0x80 would widen to ffffff80; the mask keeps it at 80.
  for (const char ch : c.text) *os << std::hex << (static_cast<unsigned>(ch) & 0xFF) << ' ';
}

class DecodeUtf8Of : public testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8Of, TakesOnlyWellFormedCharacters) {
  const Utf8Case& c = GetParam();
  const Utf8Decoded decoded = DecodeUtf8(c.text);
  EXPECT_EQ(decoded.status, c.status);
  EXPECT_EQ(decoded.length, c.length);
  if (c.status == Utf8Status::kChar) {
    EXPECT_EQ(decoded.code_point, c.code_point);
  }
  // With no more bytes to come, a cut-short character is one bad byte.
  const Utf8Decoded whole = DecodeUtf8Whole(c.text);
  EXPECT_EQ(whole.status, c.status == Utf8Status::kCutShort ? Utf8Status::kBad : c.status);
  EXPECT_EQ(whole.length, c.status == Utf8Status::kCutShort ? 1u : c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8Of,
    testing::Values(Utf8Case{"A", Utf8Status::kChar, 'A', 1},
                    Utf8Case{"\xc2\xa0", Utf8Status::kChar, 0xA0, 2},
                    Utf8Case{"\xe2\x94\x80x", Utf8Status::kChar, 0x2500, 3},
                    Utf8Case{"\xef\xbf\xbd", Utf8Status::kChar, 0xFFFD, 3},
                    Utf8Case{"\xf0\x9f\x98\x80", Utf8Status::kChar, 0x1F600, 4},
                    Utf8Case{"\xf4\x8f\xbf\xbf", Utf8Status::kChar, 0x10FFFF, 4},
                    // A continuation byte alone, bytes that lead nothing.
                    Utf8Case{"\x80", Utf8Status::kBad, 0, 1},
                    Utf8Case{"\xc1\xbf", Utf8Status::kBad, 0, 1},
                    Utf8Case{"\xf5\x80\x80\x80", Utf8Status::kBad, 0, 1},
                    Utf8Case{"\xff", Utf8Status::kBad, 0, 1},
                    // Overlong forms, a surrogate, above U+10FFFF, a missing continuation.
                    Utf8Case{"\xe0\x80\x80", Utf8Status::kBad, 0, 1},
                    Utf8Case{"\xf0\x80\x80\x80", Utf8Status::kBad, 0, 1},
                    Utf8Case{"\xed\xa0\x80", Utf8Status::kBad, 0, 1},
                    Utf8Case{"\xf4\x90\x80\x80", Utf8Status::kBad, 0, 1},
                    Utf8Case{"\xe2\x94x", Utf8Status::kBad, 0, 1},
                    // The text ends inside a character.
                    Utf8Case{"\xe2\x94", Utf8Status::kCutShort, 0, 2},
                    Utf8Case{"\xf0", Utf8Status::kCutShort, 0, 1}),
    testlib::PrintedName());

TEST(DecodeUtf8, StartsWhereItIsTold) {
  // A hex escape swallows every hex digit after it, so the letter following \xa9 must lie outside
  // a to f.
  const std::string text = "a\xc3\xa9z";
  EXPECT_EQ(DecodeUtf8(text, 1).code_point, 0xE9u);
  EXPECT_EQ(DecodeUtf8(text, 1).length, 2u);
  // Offset 2 is a9, the second byte of the character at 1: decoding does not step back to its lead
  // byte c3.
  EXPECT_EQ(DecodeUtf8(text, 2).status, Utf8Status::kBad);
  EXPECT_EQ(DecodeUtf8(text, 3).code_point, static_cast<char32_t>('z'));
}

}  // namespace
}  // namespace messages
