// The one UTF-8 decoder for text from outside (key scripts, terminal input,
// captured screens, browser keys, messages), with one rule for bad bytes:
// only well-formed UTF-8 is a character (no overlong form, no surrogate,
// nothing above U+10FFFF), and a byte that does not start one is a bad byte
// of its own, one byte long, after which decoding goes on with the next.
#pragma once

#include <cstddef>
#include <string_view>

namespace messages {

enum class Utf8Status {
  kChar,      // a well-formed character
  kBad,       // a byte that starts no well-formed character
  kCutShort,  // the text ends inside what would be a well-formed character
};

struct Utf8Decoded {
  Utf8Status status = Utf8Status::kBad;
  char32_t code_point = 0;  // the character's, for kChar
  size_t length = 1;        // bytes taken: the character's; 1 for a bad byte; all for kCutShort
};

// Decodes the character at byte `at` of `text` (which must lie inside it).
// Where more bytes may still come (terminal input), kCutShort says to wait
// for them; where none will, the first byte of a cut-short character is a
// bad byte like any other.
Utf8Decoded DecodeUtf8(std::string_view text, size_t at = 0);

// The same, where no more bytes will come: a cut-short character is a bad byte.
Utf8Decoded DecodeUtf8Whole(std::string_view text, size_t at = 0);

}  // namespace messages
