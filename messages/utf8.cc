#include "messages/utf8.h"

#include <cstdint>

namespace messages {
namespace {

// The bytes a well-formed character has after a lead byte, and the range the
// first of them must lie in (which rules out overlong forms, surrogates and
// values above U+10FFFF); 0 after a byte that leads no character.
struct Lead {
  size_t extra = 0;
  uint8_t first_low = 0x80;
  uint8_t first_high = 0xBF;
  char32_t bits = 0;
};

Lead LeadOf(uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return Lead{1, 0x80, 0xBF, byte & 0x1Fu};
  if (byte == 0xE0) return Lead{2, 0xA0, 0xBF, 0};
  if (byte == 0xED) return Lead{2, 0x80, 0x9F, byte & 0x0Fu};
  if (byte >= 0xE1 && byte <= 0xEF) return Lead{2, 0x80, 0xBF, byte & 0x0Fu};
  if (byte == 0xF0) return Lead{3, 0x90, 0xBF, 0};
  if (byte >= 0xF1 && byte <= 0xF3) return Lead{3, 0x80, 0xBF, byte & 0x07u};
  if (byte == 0xF4) return Lead{3, 0x80, 0x8F, 4};
  return Lead{};
}

}  // namespace

Utf8Decoded DecodeUtf8(std::string_view text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[at + k]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return Utf8Decoded{Utf8Status::kChar, lead, 1};
  const Lead shape = LeadOf(lead);
  if (shape.extra == 0) return Utf8Decoded{};
  char32_t code_point = shape.bits;
  for (size_t k = 1; k <= shape.extra; ++k) {
    if (at + k >= text.size()) return Utf8Decoded{Utf8Status::kCutShort, 0, text.size() - at};
    const uint8_t next = byte(k);
    const uint8_t low = k == 1 ? shape.first_low : 0x80;
    const uint8_t high = k == 1 ? shape.first_high : 0xBF;
    if (next < low || next > high) return Utf8Decoded{};
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  return Utf8Decoded{Utf8Status::kChar, code_point, shape.extra + 1};
}

Utf8Decoded DecodeUtf8Whole(std::string_view text, size_t at) {
  const Utf8Decoded decoded = DecodeUtf8(text, at);
  return decoded.status == Utf8Status::kCutShort ? Utf8Decoded{} : decoded;
}

}  // namespace messages
