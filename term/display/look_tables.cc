#include "term/display/look_tables.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include "pc/cp437.h"
#include "term/look/glyphs.h"

namespace term {
namespace {

// The character in the locale's encoding: UTF-8, or its one byte in a
// single-byte locale; empty when the locale has none.
std::string Encoded(char32_t code_point, bool utf8) {
  std::string bytes;
  if (utf8) {
    pc::cp437::AppendCodePointUtf8(bytes, code_point);
    return bytes;
  }
  char buffer[MB_LEN_MAX];
  std::mbstate_t state{};
  const size_t n = std::wcrtomb(buffer, static_cast<wchar_t>(code_point), &state);
  if (n == 1) bytes.push_back(buffer[0]);
  return bytes;
}

}  // namespace

void LookTables::Build(const Terminfo& caps, const TerminalWriter& writer, bool utf8,
                       bool colours) {
  writer_ = &writer;
  utf8_ = utf8;
  entry_colours_ = caps.colors;
  colours_ = !colours ? 0 : caps.colors >= 16 ? 16 : caps.colors >= 8 ? 8 : 0;
  // The character each byte shows: its code page 437 glyph where the locale
  // can show it (always in UTF-8; in a single-byte locale the glyphs its
  // character set has, such as the Latin-1 letters), else a stand-in: a
  // letter of the line-drawing set or a plain ASCII look-alike.
  for (int ch = 0; ch < 256; ++ch) {
    const char32_t glyph = pc::cp437::ToUnicode(static_cast<uint8_t>(ch));
    std::string bytes;
    if (utf8_ || (glyph >= 0x20 && glyph != 0x7F)) bytes = Encoded(glyph, utf8_);
    Look& look = glyphs_[static_cast<size_t>(ch)];
    if (!bytes.empty()) {
      look = Look::Char(bytes, Style{});
    } else {
      const NarrowGlyph g = NarrowGlyphFor(static_cast<uint8_t>(ch));
      look = g.acs ? Look::Acs(g.ch, Style{}) : Look::Char(std::string(1, g.ch), Style{});
    }
  }
  for (int attr = 0; attr < 256; ++attr) {
    for (const bool mono : {false, true}) {
      const CellStyle cs = StyleFor(static_cast<uint8_t>(attr), colours_ == 16 ? 16 : 8, mono);
      Style s;
      if (cs.bold) s.flags |= Style::kBold;
      if (cs.blink) s.flags |= Style::kBlink;
      if (cs.underline) s.flags |= Style::kUnderline;
      if (cs.reverse) s.flags |= Style::kReverse;
      if (colours_ == 0 && !mono && ((attr >> 4) & 7) != 0) {
        s.flags |= Style::kReverse;  // no colours: a coloured background shows as reverse video
      }
      // What the program drew is in the PC's colours, black included, so
      // that it looks the same on a light terminal as on a dark one.
      Style drawn = s;
      if (colours_ != 0) {
        drawn.fg = static_cast<int16_t>(cs.fg);
        drawn.bg = static_cast<int16_t>(cs.bg);
      }
      // A cell that still shows the host's screen keeps the host's look: only
      // its plain grey on black (what a shell's text is) is the terminal's
      // own colours; any other attribute, black background included, is
      // the PC's, or yellow on black would be yellow on a light terminal's
      // white.
      const bool plain = s.flags == 0 && cs.fg == 7 && cs.bg == 0;
      const Style host = plain ? Style{} : drawn;
      const size_t a = static_cast<size_t>(attr);
      (mono ? mono_styles_ : styles_)[a] = writer.Showable(drawn);
      (mono ? mono_host_styles_ : host_styles_)[a] = writer.Showable(host);
    }
  }
}

Look LookTables::Drawn(uint8_t ch, uint8_t attr, bool monochrome) const {
  Look look = glyphs_[ch];
  look.style = (monochrome ? mono_styles_ : styles_)[attr];
  return look;
}

Look LookTables::AsHost(uint8_t ch, uint8_t attr, bool monochrome) const {
  Look look = glyphs_[ch];
  look.style = (monochrome ? mono_host_styles_ : host_styles_)[attr];
  return look;
}

Look LookTables::Host(const HostCell& host, bool gap) const {
  Style s;
  s.flags = host.flags & static_cast<uint8_t>(~HostCell::kStrike);
  if (colours_ != 0) {
    s.fg = static_cast<int16_t>(TerminalColour(host.fg));
    s.bg = static_cast<int16_t>(TerminalColour(host.bg));
  }
  s = writer_->Showable(s);
  size_t length = 0;
  const char32_t first = host.text.empty() ? U' ' : CodePointAt(host.text, 0, length);
  if (gap || host.text.empty() || first < 0x20) return Look::Blank(s);
  if (utf8_) {
    if (length == host.text.size() && length <= 4) return Look::Char(host.text, s, host.wide);
    return Look::Text(&host.text, s, host.wide);
  }
  // A single-byte locale: the character if it has it; a wide one keeps its
  // two columns as two stand-ins.
  const std::string bytes = host.wide ? std::string() : Encoded(first, false);
  return Look::Char(bytes.empty() ? std::string_view("?") : std::string_view(bytes), s);
}

int LookTables::TerminalColour(int colour) const {
  if (colour < 0) return -1;
  const int count = entry_colours_;
  const bool rgb = (colour & kRgb) != 0;
  if (!rgb && colour < count) return colour;
  int r = (colour >> 16) & 0xFF;
  int g = (colour >> 8) & 0xFF;
  int b = colour & 0xFF;
  if (!rgb) Xterm256Rgb(colour, r, g, b);
  if (count >= 256) {
    // The nearest of the colour cube and the grey ramp.
    const auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
    const int cube = 16 + level(r) * 36 + level(g) * 6 + level(b);
    const int grey = 232 + std::clamp(((r + g + b) / 3 - 3) / 10, 0, 23);
    int cr = 0;
    int cg = 0;
    int cb = 0;
    Xterm256Rgb(cube, cr, cg, cb);
    const int v = 8 + (grey - 232) * 10;
    const auto distance = [&](int x, int y, int z) {
      return (r - x) * (r - x) + (g - y) * (g - y) + (b - z) * (b - z);
    };
    return distance(cr, cg, cb) <= distance(v, v, v) ? cube : grey;
  }
  const int ansi = AnsiColour(NearestPcColour(r, g, b));
  return count >= 16 ? ansi : ansi & 7;
}

}  // namespace term
