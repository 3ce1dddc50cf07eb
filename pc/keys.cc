/*
 * Translates between key names, characters, BIOS shift flags and key words by lookup in the
 * header's two constant tables. ChordOf builds on the rest: it splits a name at the plus sign,
 * tries the key as a function key, then as a single character, and takes the word from the
 * named-key table, the Ctrl or Alt lookup, or the bare scan code. Nothing here keeps state, and
 * unknown input gives an empty result or 0.
 */
#include "pc/keys.h"

namespace pc::keys {

std::optional<Named> NamedKeyOf(std::string_view name) {
  for (size_t i = 0; i < kNamedKeys.size(); ++i) {
    // The table index doubles as the enum value, so kNamedKeys must stay in the order of Named.
    if (kNamedKeys[i].name == name) return static_cast<Named>(i);
  }
  return std::nullopt;
}

std::string_view NameOfWord(uint16_t key_word) {
  for (const NamedKey& key : kNamedKeys) {
    // Only the plain column is compared: 3B00h gives F1, but 5400h, its word with Shift, gives an
    // empty name.
    if (key.words[0] == key_word) return key.name;
  }
  return {};
}

uint16_t ControlKeyWord(uint8_t code) {
  switch (code) {
    case 0x00:
      return 0x0300;  // Ctrl-@ (Ctrl-2)
    case 0x08:
    case 0x7F:  // DEL, what most terminals send for the Backspace key
      return WordOf(Named::kBackspace);
    case 0x09:
      return WordOf(Named::kTab);
    case 0x0A:
      return WordOf(Named::kEnter, Modifier::kCtrl);
    case 0x0D:
      return WordOf(Named::kEnter);
    case 0x1B:
      return WordOf(Named::kEsc);
    case 0x1C:
      return 0x2B1C;  // Ctrl-backslash
    case 0x1D:
      return 0x1B1D;  // Ctrl-]
    case 0x1E:
      return 0x071E;  // Ctrl-^ (Ctrl-6)
    case 0x1F:
      return 0x0C1F;  // Ctrl-_ (Ctrl-minus)
    default:
      break;
  }
  // 08h, 09h, 0Ah and 0Dh never get here, since the switch takes them as named keys. For 03h the
  // index is that of 'C', whose scan code 2Eh makes 2E03h.
  if (code >= 0x01 && code <= 0x1A) {
    // Ctrl with a letter: the letter's scan code and the control code.
    return static_cast<uint16_t>((kScanOfPrintable['A' + code - 1 - 0x20] << 8) | code);
  }
  return 0;
}

uint16_t AltKeyWord(uint8_t ch) {
  // The digit row has Alt codes of its own, not its scan codes: '1' gives 7800h and '9' gives
  // 8000h.
  if (ch >= '1' && ch <= '9') return static_cast<uint16_t>((0x78 + (ch - '1')) << 8);
  if (ch == '0') return 0x8100;
  if (ch == '-') return 0x8200;
  if (ch == '=') return 0x8300;
  if (ch == 0x7F || ch == 0x08) return WordOf(Named::kBackspace, Modifier::kAlt);
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
    return static_cast<uint16_t>(kScanOfPrintable[ch - 0x20] << 8);
  }
  return 0;
}

namespace {

constexpr uint8_t kAltHeld = 0x08;  // bits of the flag byte at 0040:0017
constexpr uint8_t kCtrlHeld = 0x04;
constexpr uint8_t kShiftHeld = 0x03;  // either shift key

// Keys ChordOf accepts with Alt although AltKeyWord returns 0 for them.
constexpr std::string_view kAltPunctuation = "[];'`\\,./";

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// F1 to F12 as 1 to 12; 0 for any other name.
int FunctionKeyNumber(std::string_view key) {
  // At most two digits follow the F, so the number below cannot overflow.
  if (key.size() < 2 || key.size() > 3 || Upper(key[0]) != 'F') return 0;
  int number = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  // A leading zero is refused, so F05 is no second spelling of F5; F0 and F13 give 0 too.
  return key[1] != '0' && number >= 1 && number <= 12 ? number : 0;
}

}  // namespace

// The lock bits and the rest of the byte are ignored; 0Ch, with Ctrl and Alt both held, gives Alt.
Modifier ModifierOfFlags(uint8_t keyboard_flags) {
  if ((keyboard_flags & kAltHeld) != 0) return Modifier::kAlt;
  if ((keyboard_flags & kCtrlHeld) != 0) return Modifier::kCtrl;
  if ((keyboard_flags & kShiftHeld) != 0) return Modifier::kShift;
  return Modifier::kNone;
}

std::string_view ModifierName(Modifier modifier) {
  switch (modifier) {
    case Modifier::kAlt:
      return "Alt";
    case Modifier::kCtrl:
      return "Ctrl";
    case Modifier::kShift:
      return "Shift";
    case Modifier::kNone:
      break;
  }
  return {};
}

// The view points into this chord's own array, so it must not outlive the chord.
std::string_view Chord::key_name() const {
  size_t size = 0;
  while (size < key.size() && key[size] != 0) ++size;
  return std::string_view(key.data(), size);
}

std::optional<Chord> ChordOf(std::string_view name) {
  const size_t plus = name.find('+');
  // A missing plus sign or an empty key part ends here, so key[0] below is always valid.
  if (plus == std::string_view::npos || plus + 1 >= name.size()) return std::nullopt;
  const std::string_view shift = name.substr(0, plus);
  const std::string_view key = name.substr(plus + 1);
  Chord chord;
  if (SameLetters(shift, "Alt")) {
    chord.modifier = Modifier::kAlt;
  } else if (SameLetters(shift, "Ctrl")) {
    chord.modifier = Modifier::kCtrl;
  } else if (SameLetters(shift, "Shift")) {
    chord.modifier = Modifier::kShift;
  } else {
    return std::nullopt;
  }
  if (const int f = FunctionKeyNumber(key); f != 0) {
    // Relies on F1 to F12 being consecutive in Named.
    const auto named = static_cast<Named>(static_cast<int>(Named::kF1) + f - 1);
    // F11 and F12 came with the enhanced keyboard: their make codes are not
    // the scan codes of their key words.
    chord.make_code = f <= 10 ? ScanOf(named) : static_cast<uint8_t>(0x57 + (f - 11));
    chord.word = WordOf(named, chord.modifier);
    // F7 is stored as 'F', '7' and F12 as 'F', '1', '2', with zeros filling the rest for key_name
    // to stop at.
    chord.key = {'F', static_cast<char>(f < 10 ? '0' + f : '1'),
                 static_cast<char>(f < 10 ? 0 : '0' + f - 10), 0};
    return chord;
  }
  // Function keys have already returned, so Shift has no chord left.
  if (key.size() != 1 || chord.modifier == Modifier::kShift) return std::nullopt;
  const char c = Upper(key[0]);
  const bool letter = c >= 'A' && c <= 'Z';
  const bool digit = c >= '0' && c <= '9';
  if (chord.modifier == Modifier::kCtrl) {
    if (!letter) return std::nullopt;
    chord.word = ControlKeyWord(static_cast<uint8_t>(c - 'A' + 1));
  } else if (letter || digit || c == '-' || c == '=') {
    chord.word = AltKeyWord(static_cast<uint8_t>(c));
  } else if (kAltPunctuation.find(c) != std::string_view::npos) {
    // The enhanced keyboard's Alt words: the key's scan code, no character.
    chord.word = static_cast<uint16_t>(kScanOfPrintable[static_cast<uint8_t>(c) - 0x20] << 8);
  } else {
    return std::nullopt;
  }
  // The make code can differ from the word's high byte: Alt+1 has make code 02h but word 7800h.
  chord.make_code = kScanOfPrintable[static_cast<uint8_t>(c) - 0x20];
  // The capital form is stored, so "alt+a" and "Alt+A" yield equal chords.
  chord.key = {c, 0, 0, 0};
  return chord;
}

}  // namespace pc::keys
