// Code page 437: the glyph of every byte the text screen can show.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pc::cp437 {

// The Unicode code point that shows byte `ch` as the PC draws it. Control
// codes have glyphs too (smileys, arrows, notes), so nothing is left raw.
char32_t ToUnicode(uint8_t ch);

// The byte whose glyph is `code_point`, if there is one.
std::optional<uint8_t> FromUnicode(char32_t code_point);

// Appends the UTF-8 form of byte `ch`'s glyph.
void AppendUtf8(std::string& out, uint8_t ch);

// Appends any code point as UTF-8.
void AppendCodePointUtf8(std::string& out, char32_t code_point);

// Bytes the PC wrote (its console, its printer) as text for the host: CR LF
// becomes LF and, for a UTF-8 host, bytes from 80h up become their glyphs;
// the rest (a form feed, a high byte for another character set) stays as it is.
std::string HostText(std::span<const uint8_t> bytes, bool utf8 = true);

}  // namespace pc::cp437
