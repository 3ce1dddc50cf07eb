#include "term/keys.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "pc/cp437.h"

namespace term {
namespace {

constexpr uint8_t kEsc = 0x1B;

// Scan codes of the US keyboard for the printable ASCII characters, from
// 20h (space) to 7Eh (~); a shifted character has the scan code of its key.
constexpr std::array<uint8_t, 95> kPrintableScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  // 20h  ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // 28h ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 30h 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 38h 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // 40h @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 48h H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // 50h P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // 58h X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // 60h ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 68h h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // 70h p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // 78h x y z { | } ~
};

// Keys that come as escape sequences, with the BIOS key word of each
// variant. A terminal reports Shift, Alt and Ctrl as a modifier parameter.
enum class Named : uint8_t {
  kUp,
  kDown,
  kRight,
  kLeft,
  kHome,
  kEnd,
  kInsert,
  kDelete,
  kPgUp,
  kPgDn,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kBackTab,
  kEnter,
  kCount,
};

struct Variants {
  uint16_t normal;
  uint16_t shift;
  uint16_t ctrl;
  uint16_t alt;
};

// clang-format off
constexpr std::array<Variants, static_cast<size_t>(Named::kCount)> kVariants = {{
    //  normal  shift   ctrl    alt
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x5200, 0x5200, 0x9200, 0xA200},  // Insert
    {0x5300, 0x5300, 0x9300, 0xA300},  // Delete
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {0x0F00, 0x0F00, 0x9400, 0xA500},  // Shift-Tab (back tab)
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter (keypad, application mode)
}};
// clang-format on

// The final byte of ESC [ ... or ESC O ... for keys named by a letter.
struct LetterKey {
  char final;
  Named key;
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
    {'Z', Named::kBackTab},
    {'M', Named::kEnter},
}};

// ESC [ number ~ (VT220 style).
struct TildeKey {
  int number;
  Named key;
};
constexpr std::array<TildeKey, 20> kTildeKeys = {{
    {1, Named::kHome}, {2, Named::kInsert}, {3, Named::kDelete}, {4, Named::kEnd},
    {5, Named::kPgUp}, {6, Named::kPgDn},   {7, Named::kHome},   {8, Named::kEnd},
    {11, Named::kF1},  {12, Named::kF2},    {13, Named::kF3},    {14, Named::kF4},
    {15, Named::kF5},  {17, Named::kF6},    {18, Named::kF7},    {19, Named::kF8},
    {20, Named::kF9},  {21, Named::kF10},   {23, Named::kF11},   {24, Named::kF12},
}};

uint16_t VariantFor(Named key, int modifier) {
  const Variants& v = kVariants[static_cast<size_t>(key)];
  if (modifier <= 1) return v.normal;
  const int bits = modifier - 1;  // 1 Shift, 2 Alt, 4 Ctrl
  if (bits & 4) return v.ctrl;
  if (bits & 2) return v.alt;
  return v.shift;
}

DecodeStep Key(uint16_t key_word, size_t consumed) {
  DecodeStep step;
  step.status = DecodeStatus::kEvent;
  step.consumed = consumed;
  step.event.kind = TermEventKind::kKey;
  step.event.key_word = key_word;
  return step;
}

DecodeStep Skip(size_t consumed) {
  DecodeStep step;
  step.status = DecodeStatus::kSkip;
  step.consumed = consumed;
  return step;
}

DecodeStep NeedMore() {
  return DecodeStep{};
}

// Alt with a character key: the character is 0 and the scan code names the key.
uint16_t AltKeyWord(uint8_t ch) {
  if (ch >= '1' && ch <= '9') return static_cast<uint16_t>((0x78 + (ch - '1')) << 8);
  if (ch == '0') return 0x8100;
  if (ch == '-') return 0x8200;
  if (ch == '=') return 0x8300;
  if (ch == 0x7F || ch == 0x08) return 0x0E00;
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
    return static_cast<uint16_t>(kPrintableScan[ch - 0x20] << 8);
  }
  return 0;
}

// The parameters of a control sequence: up to four numbers separated by ';'.
struct CsiParams {
  std::array<int, 4> values{};
  int count = 0;
  bool private_lt = false;  // ESC [ < ... (SGR mouse)
};

DecodeStep DecodeMouse(const CsiParams& p, uint8_t final, size_t consumed) {
  if (p.count < 3) return Skip(consumed);
  const int b = p.values[0];
  if (b & 64) return Skip(consumed);  // the wheel has no PC counterpart
  // Cells count from 1; a report of column or row 0 names no cell.
  if (p.values[1] < 1 || p.values[2] < 1) return Skip(consumed);
  DecodeStep step;
  step.status = DecodeStatus::kEvent;
  step.consumed = consumed;
  step.event.kind = TermEventKind::kMouse;
  step.event.col = p.values[1] - 1;
  step.event.row = p.values[2] - 1;
  step.event.button = b & 3;
  if (b & 32) {
    step.event.action = MouseAction::kMove;
  } else {
    step.event.action = final == 'm' ? MouseAction::kRelease : MouseAction::kPress;
  }
  return step;
}

DecodeStep DecodeEscape(std::span<const uint8_t> b, const DecodeOptions& options) {
  if (b.size() == 1) return options.final ? Key(0x011B, 1) : NeedMore();
  const uint8_t second = b[1];
  if (second == '[' || second == 'O') {
    // Linux console F1..F5: ESC [ [ A..E.
    if (second == '[' && b.size() >= 3 && b[2] == '[') {
      if (b.size() == 3) return options.final ? Key(0x1A00, 2) : NeedMore();
      const uint8_t f = b[3];
      if (f >= 'A' && f <= 'E') {
        return Key(VariantFor(static_cast<Named>(static_cast<int>(Named::kF1) + (f - 'A')), 1), 4);
      }
      return Skip(4);
    }
    CsiParams params;
    size_t i = 2;
    if (i < b.size() && b[i] == '<') {
      params.private_lt = true;
      ++i;
    }
    bool in_number = false;
    for (; i < b.size(); ++i) {
      const uint8_t c = b[i];
      if (c >= '0' && c <= '9') {
        if (!in_number) {
          if (params.count < static_cast<int>(params.values.size())) ++params.count;
          in_number = true;
        }
        int& v = params.values[static_cast<size_t>(params.count - 1)];
        if (v < 100000) v = v * 10 + (c - '0');
      } else if (c == ';' || c == ':') {
        if (!in_number && params.count < static_cast<int>(params.values.size())) ++params.count;
        in_number = false;
      } else if (c >= 0x20 && c <= 0x3F) {
        // other parameter or intermediate bytes: carried, not understood
      } else if (c >= 0x40 && c <= 0x7E) {
        const size_t consumed = i + 1;
        if (params.private_lt) {
          if (c == 'M' || c == 'm') return DecodeMouse(params, c, consumed);
          return Skip(consumed);
        }
        if (c == '~') {
          for (const TildeKey& t : kTildeKeys) {
            if (t.number == params.values[0]) {
              return Key(VariantFor(t.key, params.count >= 2 ? params.values[1] : 1), consumed);
            }
          }
          return Skip(consumed);
        }
        for (const LetterKey& l : kLetterKeys) {
          if (l.final == c) {
            if (second == '[' && c == 'M') break;  // ESC [ M is an old-style mouse report
            // ESC [ 12 ; 40 R is a cursor position report, not Shift-F3.
            if (second == '[' && params.count >= 1 && params.values[0] != 1) break;
            // ESC [ 1 ; m X carries the modifier in the second parameter;
            // ESC O m X (some terminals) in the first.
            int modifier = 1;
            if (params.count >= 2) {
              modifier = params.values[1];
            } else if (second == 'O' && params.count == 1) {
              modifier = params.values[0];
            }
            return Key(VariantFor(l.key, modifier), consumed);
          }
        }
        if (second == '[' && c == 'M') {
          // X10 mouse: three more bytes follow.
          if (b.size() < consumed + 3) return options.final ? Skip(b.size()) : NeedMore();
          return Skip(consumed + 3);
        }
        return Skip(consumed);
      } else {
        // Not a sequence after all (a control code inside): Alt-[ or Alt-O, then the rest.
        return Key(second == '[' ? 0x1A00 : 0x1800, 2);
      }
    }
    if (!options.final) return NeedMore();
    if (b.size() == 2) return Key(second == '[' ? 0x1A00 : 0x1800, 2);
    return Skip(b.size());
  }
  if (second == kEsc) return Key(0x011B, 1);
  const uint16_t alt = AltKeyWord(second);
  if (alt != 0) return Key(alt, 2);
  return Key(0x011B, 1);  // Esc, then the next byte by itself
}

// The length of a UTF-8 sequence from its first byte; 0 if it cannot start one.
size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

DecodeStep DecodeUtf8(std::span<const uint8_t> b, const DecodeOptions& options) {
  const size_t length = Utf8Length(b[0]);
  if (length == 0) return Skip(1);
  char32_t cp = b[0] & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (i >= b.size()) return options.final ? Skip(i) : NeedMore();
    if ((b[i] & 0xC0) != 0x80) return Skip(i);
    cp = (cp << 6) | (b[i] & 0x3F);
  }
  const std::optional<uint8_t> ch = pc::cp437::FromUnicode(cp);
  if (!ch) return Skip(length);
  // A character the keyboard has no key for comes as if typed on the keypad
  // with Alt: scan code 0.
  if (*ch < 0x80) {
    const uint16_t word = AsciiKeyWord(*ch);
    if (word != 0) return Key(word, length);
  }
  return Key(*ch, length);
}

}  // namespace

uint16_t AsciiKeyWord(uint8_t ch) {
  if (ch >= 0x20 && ch <= 0x7E) {
    return static_cast<uint16_t>((kPrintableScan[ch - 0x20] << 8) | ch);
  }
  switch (ch) {
    case 0x00:
      return 0x0300;  // Ctrl-@ (Ctrl-2)
    case 0x08:
      return 0x0E08;  // Backspace as ^H
    case 0x09:
      return 0x0F09;  // Tab
    case 0x0A:
      return 0x1C0A;  // Ctrl-Enter
    case 0x0D:
      return 0x1C0D;  // Enter
    case 0x1B:
      return 0x011B;  // Esc
    case 0x1C:
      return 0x2B1C;  // Ctrl-backslash
    case 0x1D:
      return 0x1B1D;  // Ctrl-]
    case 0x1E:
      return 0x071E;  // Ctrl-^ (Ctrl-6)
    case 0x1F:
      return 0x0C1F;  // Ctrl-_ (Ctrl-minus)
    case 0x7F:
      return 0x0E08;  // Backspace as DEL, the usual terminal setting
    default:
      break;
  }
  if (ch >= 0x01 && ch <= 0x1A) {
    // Ctrl-letter: the letter's scan code and the control code.
    return static_cast<uint16_t>((kPrintableScan['A' + ch - 1 - 0x20] << 8) | ch);
  }
  return 0;
}

DecodeStep DecodeFirst(std::span<const uint8_t> bytes, const DecodeOptions& options) {
  if (bytes.empty()) return NeedMore();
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
    return word != 0 ? Key(word, 1) : Skip(1);
  }
  if (options.utf8) return DecodeUtf8(bytes, options);
  if (options.high_bytes != nullptr) {
    const uint8_t ch = (*options.high_bytes)[first - 0x80];
    return ch != 0 ? Key(ch, 1) : Skip(1);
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
