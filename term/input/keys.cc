#include "term/input/keys.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "messages/utf8.h"
#include "pc/cp437.h"
#include "pc/keys.h"
#include "term/input/terminal_reports.h"

namespace term {
namespace {

using pc::keys::Modifier;
using pc::keys::Named;
using pc::keys::WordOf;

constexpr uint8_t kEsc = 0x1B;

// Alt with the key of a character that has no Alt word of its own ('[',
// 'O' after a lone Esc): the key's scan code and no character.
constexpr uint16_t AltOfKey(uint8_t ch) {
  return static_cast<uint16_t>(pc::keys::KeyWordOf(ch) & 0xFF00);
}

// The final byte of ESC [ ... or ESC O ... for keys named by a letter.
// The back tab is Tab with Shift whatever else the terminal says is held.
struct LetterKey {
  char final;
  Named key;
  bool shifted = false;
};
constexpr std::array<LetterKey, 12> kLetterKeys = {{
    {'A', Named::kUp},
    {'B', Named::kDown},
    {'C', Named::kRight},
    {'D', Named::kLeft},
    {'H', Named::kHome},
    {'F', Named::kEnd},
    {'P', Named::kF1},
    {'Q', Named::kF2},
    {'R', Named::kF3},
    {'S', Named::kF4},
    {'Z', Named::kTab, true},
    {'M', Named::kEnter},  // the keypad's Enter in application mode
}};

// ESC [ number ~ (VT220 style).
struct TildeKey {
  int number;
  Named key;
};
constexpr std::array<TildeKey, 20> kTildeKeys = {{
    {1, Named::kHome}, {2, Named::kIns},  {3, Named::kDel},  {4, Named::kEnd},  {5, Named::kPgUp},
    {6, Named::kPgDn}, {7, Named::kHome}, {8, Named::kEnd},  {11, Named::kF1},  {12, Named::kF2},
    {13, Named::kF3},  {14, Named::kF4},  {15, Named::kF5},  {17, Named::kF6},  {18, Named::kF7},
    {19, Named::kF8},  {20, Named::kF9},  {21, Named::kF10}, {23, Named::kF11}, {24, Named::kF12},
}};

// A terminal reports Shift, Alt and Ctrl as a modifier parameter, 1 + the
// bits (1 Shift, 2 Alt, 4 Ctrl); the PC has one word for each, Ctrl first.
Modifier ModifierOf(int parameter) {
  if (parameter <= 1) return Modifier::kNone;
  const int bits = parameter - 1;
  if (bits & 4) return Modifier::kCtrl;
  if (bits & 2) return Modifier::kAlt;
  return Modifier::kShift;
}

uint16_t WordFor(Named key, int parameter, bool shifted = false) {
  Modifier modifier = ModifierOf(parameter);
  if (shifted && modifier == Modifier::kNone) modifier = Modifier::kShift;
  return WordOf(key, modifier);
}

// An event of `kind` at the 0-based cell (`col`, `row`): a mouse report or
// a cursor position report.
DecodeStep CellEvent(TermEventKind kind, int col, int row, size_t consumed) {
  DecodeStep step;
  step.status = DecodeStatus::kEvent;
  step.consumed = consumed;
  step.event.kind = kind;
  step.event.col = col;
  step.event.row = row;
  return step;
}

DecodeStep Key(uint16_t key_word, size_t consumed) {
  DecodeStep step;
  step.status = DecodeStatus::kEvent;
  step.consumed = consumed;
  step.event.kind = TermEventKind::kKey;
  step.event.key_word = key_word;
  return step;
}

// The parameters of a control sequence: up to four numbers separated by ';'.
struct CsiParams {
  std::array<int, 4> values{};
  int count = 0;
  bool private_lt = false;  // ESC [ < ... (SGR mouse)
  bool in_number = false;   // the last byte taken was a digit

  // Takes a parameter or intermediate byte; false for any other byte.
  bool Take(uint8_t c) {
    if (c >= '0' && c <= '9') {
      if (!in_number) {
        if (count < static_cast<int>(values.size())) ++count;
        in_number = true;
      }
      int& v = values[static_cast<size_t>(count - 1)];
      if (v < 100000) v = v * 10 + (c - '0');
      return true;
    }
    if (c == ';' || c == ':') {
      if (!in_number && count < static_cast<int>(values.size())) ++count;
      in_number = false;
      return true;
    }
    return c >= 0x20 &&
           c <= 0x3F;  // other parameter or intermediate bytes: carried, not understood
  }
};

DecodeStep DecodeMouse(const CsiParams& p, uint8_t final, size_t consumed) {
  if (p.count < 3) return DecodeStep::Skip(consumed);
  const int b = p.values[0];
  if (b & 64) return DecodeStep::Skip(consumed);  // the wheel has no PC counterpart
  // Cells count from 1; a report of column or row 0 names no cell.
  if (p.values[1] < 1 || p.values[2] < 1) return DecodeStep::Skip(consumed);
  DecodeStep step = CellEvent(TermEventKind::kMouse, p.values[1] - 1, p.values[2] - 1, consumed);
  step.event.button = b & 3;
  if (b & 32) {
    step.event.action = MouseAction::kMove;
  } else {
    step.event.action = final == 'm' ? MouseAction::kRelease : MouseAction::kPress;
  }
  return step;
}

// Linux console F1..F5: ESC [ [ A..E.
DecodeStep DecodeLinuxFunctionKey(std::span<const uint8_t> b, const DecodeOptions& options) {
  if (b.size() == 3) return options.final ? Key(AltOfKey('['), 2) : DecodeStep::NeedMore();
  const uint8_t f = b[3];
  if (f < 'A' || f > 'E') return DecodeStep::Skip(4);
  return Key(WordOf(static_cast<Named>(static_cast<int>(Named::kF1) + (f - 'A'))), 4);
}

DecodeStep DecodeTildeKey(const CsiParams& params, size_t consumed) {
  for (const TildeKey& t : kTildeKeys) {
    if (t.number == params.values[0]) {
      return Key(WordFor(t.key, params.count >= 2 ? params.values[1] : 1), consumed);
    }
  }
  return DecodeStep::Skip(consumed);
}

DecodeStep DecodeLetterKey(uint8_t second, const CsiParams& params, uint8_t final,
                           size_t consumed) {
  for (const LetterKey& l : kLetterKeys) {
    if (l.final != final) continue;
    // ESC [ 12 ; 40 R is a cursor position report, not Shift-F3.
    if (second == '[' && params.count >= 1 && params.values[0] != 1) {
      if (final != 'R' || params.count != 2 || params.values[0] < 1 || params.values[1] < 1) break;
      return CellEvent(TermEventKind::kCursorReport, params.values[1] - 1, params.values[0] - 1,
                       consumed);
    }
    // ESC [ 1 ; m X carries the modifier in the second parameter;
    // ESC O m X (some terminals) in the first.
    int modifier = 1;
    if (params.count >= 2) {
      modifier = params.values[1];
    } else if (second == 'O' && params.count == 1) {
      modifier = params.values[0];
    }
    return Key(WordFor(l.key, modifier, l.shifted), consumed);
  }
  return DecodeStep::Skip(consumed);
}

// What a complete sequence ESC `second` ... `final` stands for; `consumed`
// bytes up to its final byte.
DecodeStep DecodeFinal(std::span<const uint8_t> b, const DecodeOptions& options, uint8_t second,
                       const CsiParams& params, uint8_t final, size_t consumed) {
  if (params.private_lt) {
    if (final == 'M' || final == 'm') return DecodeMouse(params, final, consumed);
    return DecodeStep::Skip(consumed);
  }
  if (final == '~') return DecodeTildeKey(params, consumed);
  if (second == '[' && final == 'M') {
    // X10 mouse: three more bytes follow.
    if (b.size() < consumed + 3)
      return options.final ? DecodeStep::Skip(b.size()) : DecodeStep::NeedMore();
    return DecodeStep::Skip(consumed + 3);
  }
  return DecodeLetterKey(second, params, final, consumed);
}

// ESC [ or ESC O, parameters, a final byte.
DecodeStep DecodeSequence(std::span<const uint8_t> b, const DecodeOptions& options) {
  const uint8_t second = b[1];
  CsiParams params;
  size_t i = 2;
  if (i < b.size() && b[i] == '<') {
    params.private_lt = true;
    ++i;
  }
  for (; i < b.size(); ++i) {
    const uint8_t c = b[i];
    if (params.Take(c)) continue;
    if (c >= 0x40 && c <= 0x7E) return DecodeFinal(b, options, second, params, c, i + 1);
    // Not a sequence after all (a control code inside): Alt-[ or Alt-O, then the rest.
    return Key(AltOfKey(second), 2);
  }
  if (!options.final) return DecodeStep::NeedMore();
  if (b.size() == 2) return Key(AltOfKey(second), 2);
  return DecodeStep::Skip(b.size());
}

DecodeStep DecodeEscape(std::span<const uint8_t> b, const DecodeOptions& options) {
  const uint16_t esc = WordOf(Named::kEsc);
  if (b.size() == 1) return options.final ? Key(esc, 1) : DecodeStep::NeedMore();
  const uint8_t second = b[1];
  if (second == '[' && b.size() >= 3 && b[2] == '[') return DecodeLinuxFunctionKey(b, options);
  if (second == '[' || second == 'O') return DecodeSequence(b, options);
  if (second == kEsc) return Key(esc, 1);
  // The terminal's answer to a question of the display's, never a key.
  if (const std::optional<DecodeStep> answer = DecodeReportString(b, options)) return *answer;
  // Alt with a character key: the character is 0 and the scan code names the key.
  const uint16_t alt = pc::keys::AltKeyWord(second);
  if (alt != 0) return Key(alt, 2);
  return Key(esc, 1);  // Esc, then the next byte by itself
}

DecodeStep DecodeUtf8(std::span<const uint8_t> b, const DecodeOptions& options) {
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  const messages::Utf8Decoded decoded =
      options.final ? messages::DecodeUtf8Whole(text) : messages::DecodeUtf8(text);
  if (decoded.status == messages::Utf8Status::kCutShort) return DecodeStep::NeedMore();
  if (decoded.status == messages::Utf8Status::kBad) return DecodeStep::Skip(decoded.length);
  const std::optional<uint8_t> ch = pc::cp437::FromUnicode(decoded.code_point);
  if (!ch) return DecodeStep::Skip(decoded.length);
  // A character the keyboard has no key for comes as if typed on the keypad
  // with Alt: scan code 0.
  if (*ch < 0x80) {
    const uint16_t word = AsciiKeyWord(*ch);
    if (word != 0) return Key(word, decoded.length);
  }
  return Key(*ch, decoded.length);
}

}  // namespace

uint16_t AsciiKeyWord(uint8_t ch) {
  const uint16_t printable = pc::keys::KeyWordOf(ch);
  return printable != 0 ? printable : pc::keys::ControlKeyWord(ch);
}

DecodeStep DecodeFirst(std::span<const uint8_t> bytes, const DecodeOptions& options) {
  if (bytes.empty()) return DecodeStep::NeedMore();
  const uint8_t first = bytes[0];
  if (first == kEsc) return DecodeEscape(bytes, options);
  if (first == 0x03) {
    DecodeStep step;
    step.status = DecodeStatus::kEvent;
    step.consumed = 1;
    step.event.kind = TermEventKind::kCtrlBreak;
    return step;
  }
  if (first < 0x80) {
    const uint16_t word = AsciiKeyWord(first);
    return word != 0 ? Key(word, 1) : DecodeStep::Skip(1);
  }
  if (options.utf8) return DecodeUtf8(bytes, options);
  if (options.high_bytes != nullptr) {
    const uint8_t ch = (*options.high_bytes)[first - 0x80];
    return ch != 0 ? Key(ch, 1) : DecodeStep::Skip(1);
  }
  return Key(first, 1);  // a single-byte character set of unknown kind: the byte as it is
}

void KeyDecoder::Feed(std::span<const uint8_t> bytes, uint64_t now_us) {
  if (bytes.empty()) return;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  last_byte_us_ = now_us;
}

std::optional<TermEvent> KeyDecoder::Next(uint64_t now_us) {
  std::array<uint8_t, 64> window{};
  while (!pending_.empty()) {
    const size_t n = std::min(window.size(), pending_.size());
    std::copy_n(pending_.begin(), n, window.begin());
    DecodeOptions options;
    options.utf8 = utf8_;
    options.high_bytes = have_map_ ? &high_bytes_ : nullptr;
    options.final = now_us >= last_byte_us_ + esc_delay_us_ || n == window.size();
    const DecodeStep step = DecodeFirst(std::span<const uint8_t>(window.data(), n), options);
    if (step.status == DecodeStatus::kNeedMore) return std::nullopt;
    const size_t used = std::max<size_t>(1, std::min(step.consumed, pending_.size()));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    if (step.status == DecodeStatus::kEvent) return step.event;
  }
  return std::nullopt;
}

std::optional<uint64_t> KeyDecoder::DeadlineUs() const {
  if (pending_.empty()) return std::nullopt;
  return last_byte_us_ + esc_delay_us_;
}

}  // namespace term
