#include "web/dom_keys.h"

#include <array>
#include <cstdint>

#include "messages/utf8.h"
#include "pc/cp437.h"
#include "pc/keys.h"

namespace web {
namespace {

using pc::machine::InputEvent;
using pc::machine::InputKind;

using pc::keys::Named;

// The browser's names of the named keys that the keyboard table names
// otherwise; the function keys F1 to F12 and the rest have the same names.
struct DomName {
  std::string_view dom;
  Named key;
};
constexpr std::array<DomName, 9> kDomNames = {{
    {"Escape", Named::kEsc},
    {"ArrowUp", Named::kUp},
    {"ArrowDown", Named::kDown},
    {"ArrowLeft", Named::kLeft},
    {"ArrowRight", Named::kRight},
    {"PageUp", Named::kPgUp},
    {"PageDown", Named::kPgDn},
    {"Insert", Named::kIns},
    {"Delete", Named::kDel},
}};

bool IsFunctionKey(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return false;
  int number = 0;
  for (const char c : key.substr(1)) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= 12 && key[1] != '0';
}

// The named key a key value stands for.
std::optional<Named> NamedKeyOfDom(std::string_view key) {
  for (const DomName& named : kDomNames) {
    if (named.dom == key) return named.key;
  }
  if (key == "Enter" || key == "Tab" || key == "Backspace" || key == "Home" || key == "End" ||
      IsFunctionKey(key)) {
    return pc::keys::NamedKeyOf(key);
  }
  return std::nullopt;
}

InputEvent Of(InputKind kind, uint16_t key_word = 0) {
  InputEvent event;
  event.kind = kind;
  event.key_word = key_word;
  return event;
}

// The one code point `text` holds, if it holds exactly one (UTF-8).
std::optional<char32_t> SingleCodePoint(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const messages::Utf8Decoded decoded = messages::DecodeUtf8Whole(text);
  if (decoded.status != messages::Utf8Status::kChar || decoded.length != text.size()) {
    return std::nullopt;
  }
  return decoded.code_point;
}

bool IsLetter(char32_t cp) {
  return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
}

// A key that types a character. Ctrl and Alt together are AltGr on many
// layouts, which types the character the event names.
std::optional<InputEvent> CharacterKey(char32_t cp, DomModifiers mods) {
  const bool plain = mods.ctrl == mods.alt;
  if (cp >= 0x20 && cp <= 0x7E) {
    const auto ch = static_cast<uint8_t>(cp);
    if (plain) return Of(InputKind::kKey, pc::keys::KeyWordOf(ch));
    if (!IsLetter(cp)) return std::nullopt;  // the page passes Ctrl and Alt with letters only
    if (mods.ctrl) return Of(InputKind::kKey, pc::keys::ControlKeyWord(ch & 0x1F));
    return Of(InputKind::kKey, pc::keys::AltKeyWord(ch));
  }
  // Beyond ASCII: the code page 437 byte, without a scan code, as in the key scripts.
  if (!plain || cp < 0x80) return std::nullopt;
  const std::optional<uint8_t> byte = pc::cp437::FromUnicode(cp);
  if (!byte) return std::nullopt;
  return Of(InputKind::kKey, *byte);
}

// Shift changes the key words of some named keys (Tab, the function keys);
// the page sends only the plain ones, as the key scripts do.
bool ShiftChangesWord(Named key) {
  return pc::keys::WordOf(key, pc::keys::Modifier::kShift) != pc::keys::WordOf(key);
}

}  // namespace

DomModifiers ModifiersOfBits(int bits) {
  return DomModifiers{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
}

std::optional<InputEvent> DecodeDomKey(std::string_view key, DomModifiers mods) {
  if (mods.meta) return std::nullopt;
  if (mods.ctrl && (key == "Pause" || key == "Cancel")) return Of(InputKind::kCtrlBreak);
  if (key == "CapsLock") return Of(InputKind::kToggleCaps);
  if (key == "NumLock") return Of(InputKind::kToggleNum);
  if (key == "ScrollLock") return Of(InputKind::kToggleScroll);
  if (const std::optional<char32_t> cp = SingleCodePoint(key)) return CharacterKey(*cp, mods);

  const std::optional<Named> named = NamedKeyOfDom(key);
  if (!named || mods.ctrl || mods.alt) return std::nullopt;
  if (mods.shift && ShiftChangesWord(*named)) return std::nullopt;
  return Of(InputKind::kKey, pc::keys::WordOf(*named));
}

}  // namespace web
