#include "sim/key_script.h"

#include <array>
#include <charconv>
#include <optional>

#include "messages/printable.h"
#include "pc/cp437.h"

namespace sim {
namespace {

using pc::machine::InputEvent;
using pc::machine::InputKind;
using pc::machine::MouseButton;

struct NamedKey {
  std::string_view name;
  uint16_t key_word;
};

// clang-format off
constexpr std::array<NamedKey, 31> kNamedKeys = {{
  {"Enter",     0x1C0D}, {"Esc",       0x011B}, {"Tab",       0x0F09},
  {"Backspace", 0x0E08}, {"Up",        0x4800}, {"Down",      0x5000},
  {"Left",      0x4B00}, {"Right",     0x4D00}, {"Home",      0x4700},
  {"End",       0x4F00}, {"PgUp",      0x4900}, {"PgDn",      0x5100},
  {"Ins",       0x5200}, {"Del",       0x5300}, {"F1",        0x3B00},
  {"F2",        0x3C00}, {"F3",        0x3D00}, {"F4",        0x3E00},
  {"F5",        0x3F00}, {"F6",        0x4000}, {"F7",        0x4100},
  {"F8",        0x4200}, {"F9",        0x4300}, {"F10",       0x4400},
  {"F11",       0x8500}, {"F12",       0x8600}, {"Ctrl-C",    0x2E03},
  {"Space",     0x3920}, {"Insert",    0x5200}, {"Delete",    0x5300},
  {"Escape",    0x011B},
}};

// Scan codes of the printable ASCII characters 20h..7Eh on a US keyboard.
constexpr std::array<uint8_t, 95> kScanOfAscii = {
  0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  // space ! " # $ % & '
  0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
  0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
  0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
  0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
  0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
  0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
  0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
  0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
  0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
  0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
  0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};
// clang-format on

InputEvent Key(uint16_t word) {
  return InputEvent{InputKind::kKey, word, 0, 0, {}};
}

InputEvent Of(InputKind kind) {
  return InputEvent{kind, 0, 0, 0, {}};
}

InputEvent Move(int dx, int dy) {
  return InputEvent{InputKind::kMouseMove, 0, dx, dy, {}};
}

InputEvent Click(MouseButton button) {
  return InputEvent{InputKind::kMouseButton, 0, 0, 0, button};
}

ScriptStep KeyStep(uint16_t word) {
  return ScriptStep::Input(Key(word));
}

std::optional<uint32_t> Number(std::string_view text, int base) {
  uint32_t value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One {Name}: a step, or a message saying what is wrong with it.
std::optional<ScriptStep> NamedStep(std::string_view name, std::string& message) {
  if (const uint16_t word = NamedKeyWord(name); word != 0) return KeyStep(word);
  if (name == "Ctrl-Break") return ScriptStep::Input(Of(InputKind::kCtrlBreak));
  if (name == "CapsLock") return ScriptStep::Input(Of(InputKind::kToggleCaps));
  if (name == "NumLock") return ScriptStep::Input(Of(InputKind::kToggleNum));
  if (name == "ScrollLock") return ScriptStep::Input(Of(InputKind::kToggleScroll));
  if (name == "Snap") return ScriptStep::Input(Of(InputKind::kSnapshot));
  if (name == "Mouse:Up") return ScriptStep::Input(Move(0, -1));
  if (name == "Mouse:Down") return ScriptStep::Input(Move(0, 1));
  if (name == "Mouse:Left") return ScriptStep::Input(Move(-1, 0));
  if (name == "Mouse:Right") return ScriptStep::Input(Move(1, 0));
  if (name == "Mouse:LeftButton") return ScriptStep::Input(Click(MouseButton::kLeft));
  if (name == "Mouse:RightButton") return ScriptStep::Input(Click(MouseButton::kRight));
  if (name.starts_with("Key:")) {
    const std::string_view hex = name.substr(4);
    const auto word = Number(hex, 16);
    if (hex.size() != 4 || !word) {
      message = "{Key:HHHH} needs exactly four hexadecimal digits";
      return std::nullopt;
    }
    return KeyStep(static_cast<uint16_t>(*word));
  }
  if (name.starts_with("Wait:")) {
    const auto ms = Number(name.substr(5), 10);
    if (!ms || *ms > 86'400'000) {
      message = "{Wait:MS} needs a whole number of milliseconds up to 86400000";
      return std::nullopt;
    }
    return ScriptStep::Pause(*ms);
  }
  message = "unknown key name {" + messages::Name(name, 40) + "}";
  return std::nullopt;
}

// Decodes one UTF-8 sequence starting at `i` and leaves `i` on its last
// byte; nothing for a malformed one.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& i) {
  const auto lead = static_cast<uint8_t>(text[i]);
  int extra = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
  } else {
    return std::nullopt;
  }
  if (i + static_cast<size_t>(extra) >= text.size()) return std::nullopt;
  char32_t cp = lead & (0x7F >> (extra + 1));
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  i += static_cast<size_t>(extra);
  return cp;
}

}  // namespace

ScriptStep ScriptStep::Pause(uint32_t ms) {
  ScriptStep step;
  step.kind_ = kPauseKind;
  step.value_ = ms;
  return step;
}

ScriptStep ScriptStep::Input(const InputEvent& event) {
  ScriptStep step;
  step.kind_ = static_cast<uint8_t>(event.kind);
  step.button_ = static_cast<uint8_t>(event.button);
  step.dx_ = static_cast<int8_t>(event.dx);
  step.dy_ = static_cast<int8_t>(event.dy);
  step.value_ = event.key_word;
  return step;
}

InputEvent ScriptStep::event() const {
  if (is_wait()) return InputEvent{};
  return InputEvent{static_cast<InputKind>(kind_), static_cast<uint16_t>(value_), dx_, dy_,
                    static_cast<MouseButton>(button_)};
}

uint16_t KeyWordOf(char c) {
  const auto ch = static_cast<uint8_t>(c);
  if (ch < 0x20 || ch > 0x7E) return 0;
  return static_cast<uint16_t>((kScanOfAscii[ch - 0x20] << 8) | ch);
}

uint16_t NamedKeyWord(std::string_view name) {
  for (const NamedKey& k : kNamedKeys) {
    if (k.name == name) return k.key_word;
  }
  return 0;
}

ParsedScript ParseKeyScript(std::string_view script, size_t max_snapshots) {
  ParsedScript parsed;
  size_t snapshots = 0;
  auto fail = [&](size_t offset, std::string message) {
    parsed.ok = false;
    parsed.steps.clear();
    parsed.error = ScriptError{offset, std::move(message)};
    return parsed;
  };
  for (size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '{') {
      if (i + 1 < script.size() && script[i + 1] == '{') {
        parsed.steps.push_back(KeyStep(KeyWordOf('{')));
        ++i;
        continue;
      }
      const size_t close = script.find('}', i + 1);
      if (close == std::string_view::npos) return fail(i, "'{' without its closing '}'");
      std::string message;
      auto step = NamedStep(script.substr(i + 1, close - i - 1), message);
      if (!step) return fail(i, message);
      if (step->event().kind == InputKind::kSnapshot && ++snapshots > max_snapshots) {
        return fail(i, "more than " + std::to_string(max_snapshots) + " {Snap} in one script");
      }
      parsed.steps.push_back(*step);
      i = close;
    } else if (c == '}') {
      if (i + 1 < script.size() && script[i + 1] == '}') {
        parsed.steps.push_back(KeyStep(KeyWordOf('}')));
        ++i;
        continue;
      }
      return fail(i, "a lone '}' (write '}}' for the character)");
    } else if (static_cast<uint8_t>(c) >= 0x80) {
      // A character beyond ASCII types its code page 437 byte, without a scan code.
      const size_t start = i;
      const auto cp = DecodeUtf8(script, i);
      const auto byte = cp ? pc::cp437::FromUnicode(*cp) : std::nullopt;
      if (!byte) return fail(start, "a character that code page 437 does not have");
      parsed.steps.push_back(KeyStep(*byte));
    } else if (const uint16_t word = KeyWordOf(c); word != 0) {
      parsed.steps.push_back(KeyStep(word));
    } else if (c == '\n' || c == '\r') {
      continue;  // line breaks in a key file only lay it out
    } else {
      return fail(i, "a control character; name the key in braces instead");
    }
  }
  return parsed;
}

std::string_view KeyScriptHelp() {
  return "  A character types its key; {Name} names a key or action:\n"
         "    {Enter} {Esc} {Tab} {Backspace} {Up} {Down} {Left} {Right} {Home} {End}\n"
         "    {PgUp} {PgDn} {Ins} {Del} {F1}..{F12} {Ctrl-Break} {Ctrl-C} {Space}\n"
         "    {Mouse:Up} {Mouse:Down} {Mouse:Left} {Mouse:Right}\n"
         "    {Mouse:LeftButton} {Mouse:RightButton}\n"
         "    {CapsLock} {NumLock} {ScrollLock}   toggle the lock flags\n"
         "    {Key:HHHH}   a raw BIOS key word, scan code in the high byte\n"
         "    {Wait:MS}    MS milliseconds pass before the next key\n"
         "    {Snap}       record the screen and cursor at this point\n"
         "    {{ and }}    literal braces\n";
}

}  // namespace sim
