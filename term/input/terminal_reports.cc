#include "term/input/terminal_reports.h"

namespace term {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
// The longest answer taken as one: far more than any the display asks for,
// and within what the decoder looks at in one go.
constexpr size_t kMaxAnswer = 60;

bool Printable(uint8_t c) {
  return c >= 0x20 && c <= 0x7E;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to 4 hexadecimal digits as a number, or nothing.
std::optional<unsigned> Hex(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return value;
}

// How far the answer's prefix matches `bytes`: the index its text starts at,
// 0 when it is not an answer, or -1 when the bytes end inside the prefix.
int TextStart(std::span<const uint8_t> b) {
  if (b[1] == 'P') {
    // ESC P 0|1 $ r
    constexpr std::string_view kRest = "?$r";
    for (size_t i = 0; i < kRest.size(); ++i) {
      if (2 + i >= b.size()) return -1;
      const uint8_t c = b[2 + i];
      const bool fits = i == 0 ? (c == '0' || c == '1') : c == kRest[i];
      if (!fits) return 0;
    }
    return 5;
  }
  // ESC ] number ;
  size_t i = 2;
  for (; i < b.size() && b[i] >= '0' && b[i] <= '9'; ++i) {
    if (i - 2 >= 3) return 0;
  }
  if (i == b.size()) return -1;
  return i > 2 && b[i] == ';' ? static_cast<int>(i + 1) : 0;
}

// A whole answer: what its text tells, if it is something the display asked.
DecodeStep Understood(std::span<const uint8_t> b, size_t text_start, size_t text_end,
                      size_t consumed) {
  const std::string_view text(reinterpret_cast<const char*>(b.data()) + text_start,
                              text_end - text_start);
  DecodeStep step = DecodeStep::Skip(consumed);
  if (b[1] == 'P') {
    if (const std::optional<int> style = CursorStyleOf(text)) {
      step.status = DecodeStatus::kEvent;
      step.event.kind = TermEventKind::kCursorStyle;
      step.event.cursor_style = *style;
    }
    return step;
  }
  const std::string_view number(reinterpret_cast<const char*>(b.data()) + 2, text_start - 3);
  if (number != "12") return step;
  if (const std::optional<ReportedColour> colour = ColourOf(text)) {
    step.status = DecodeStatus::kEvent;
    step.event.kind = TermEventKind::kCursorColour;
    step.event.cursor_colour = *colour;
  }
  return step;
}

}  // namespace

std::optional<DecodeStep> DecodeReportString(std::span<const uint8_t> b,
                                             const DecodeOptions& options) {
  if (b.size() < 2 || b[0] != kEsc || (b[1] != 'P' && b[1] != ']')) return std::nullopt;
  const int start = TextStart(b);
  if (start < 0)
    return options.final ? std::nullopt : std::optional<DecodeStep>(DecodeStep::NeedMore());
  if (start == 0) return std::nullopt;
  // From here the bytes are the terminal's: whatever comes, none is a key.
  // An answer broken off (by a control character, another sequence, its
  // length or the end of what came) is dropped up to where it broke.
  const bool osc = b[1] == ']';
  for (size_t i = static_cast<size_t>(start); i < b.size(); ++i) {
    if (i >= kMaxAnswer) return DecodeStep::Skip(i);
    const uint8_t c = b[i];
    if (osc && c == kBel) return Understood(b, static_cast<size_t>(start), i, i + 1);
    if (c == kEsc) {
      if (i + 1 == b.size()) return options.final ? DecodeStep::Skip(i) : DecodeStep::NeedMore();
      if (b[i + 1] == '\\') return Understood(b, static_cast<size_t>(start), i, i + 2);
      return DecodeStep::Skip(i);
    }
    if (!Printable(c)) return DecodeStep::Skip(i);
  }
  return options.final ? DecodeStep::Skip(b.size()) : DecodeStep::NeedMore();
}

std::optional<int> CursorStyleOf(std::string_view text) {
  // "Ps q": the number DECSCUSR would set (0 to 6), its intermediate, its final.
  if (text.size() < 3 || text.size() > 4 || text.substr(text.size() - 2) != " q") {
    return std::nullopt;
  }
  const std::string_view digits = text.substr(0, text.size() - 2);
  int style = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    style = style * 10 + (c - '0');
  }
  if (style > 6) return std::nullopt;
  return style;
}

std::optional<ReportedColour> ColourOf(std::string_view spec) {
  unsigned parts[3] = {0, 0, 0};
  if (spec.starts_with("rgb:")) {
    // Each component scaled from its own number of digits to 16 bits.
    std::string_view rest = spec.substr(4);
    for (int i = 0; i < 3; ++i) {
      const size_t slash = rest.find('/');
      if ((slash == std::string_view::npos) != (i == 2)) return std::nullopt;
      const std::string_view digits = rest.substr(0, slash);
      const std::optional<unsigned> value = Hex(digits);
      if (!value) return std::nullopt;
      const unsigned top = (1u << (4 * digits.size())) - 1;
      parts[i] = (*value * 0xFFFFu + top / 2) / top;
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
  } else if (spec.starts_with("#")) {
    // The same number of digits a component, the high bits of 16.
    const std::string_view digits = spec.substr(1);
    if (digits.empty() || digits.size() % 3 != 0 || digits.size() > 12) return std::nullopt;
    const size_t n = digits.size() / 3;
    for (size_t i = 0; i < 3; ++i) {
      const std::optional<unsigned> value = Hex(digits.substr(i * n, n));
      if (!value) return std::nullopt;
      parts[i] = *value << (4 * (4 - n));
    }
  } else {
    return std::nullopt;
  }
  return ReportedColour{static_cast<uint16_t>(parts[0]), static_cast<uint16_t>(parts[1]),
                        static_cast<uint16_t>(parts[2])};
}

}  // namespace term
