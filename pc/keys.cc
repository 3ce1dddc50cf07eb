/*
 * Translates key names, control codes and Alt combinations using the header's constant tables. No
 * match comes back as nullopt, an empty name or 0.
 */
#include "pc/keys.h"

namespace pc::keys {

std::optional<Named> NamedKeyOf(std::string_view name) {
  for (size_t i = 0; i < kNamedKeys.size(); ++i) {
    // The row index becomes the enum value, so kNamedKeys must keep the order of Named.
    if (kNamedKeys[i].name == name) return static_cast<Named>(i);
  }
  return std::nullopt;
}

std::string_view NameOfWord(uint16_t key_word) {
  for (const NamedKey& key : kNamedKeys) {
    if (key.words[0] == key_word) return key.name;
  }
  return {};
}

uint16_t ControlKeyWord(uint8_t code) {
  // These cases must come before the letter range: 08h, 09h, 0Ah and 0Dh would otherwise become
  // Ctrl-H, I, J and M.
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
  // For 03h the index is 23h, the entry for C, giving 2E03h.
  if (code >= 0x01 && code <= 0x1A) {
    // Ctrl with a letter: the letter's scan code and the control code.
    return static_cast<uint16_t>((kScanOfPrintable['A' + code - 1 - 0x20] << 8) | code);
  }
  return 0;
}

uint16_t AltKeyWord(uint8_t ch) {
  // The digits run from 7800h for '1' to 8000h for '9'; '0' follows.
  if (ch >= '1' && ch <= '9') return static_cast<uint16_t>((0x78 + (ch - '1')) << 8);
  if (ch == '0') return 0x8100;
  if (ch == '-') return 0x8200;
  if (ch == '=') return 0x8300;
  if (ch == 0x7F || ch == 0x08) return WordOf(Named::kBackspace, Modifier::kAlt);
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
    // Both cases of a letter share a scan code: 'a' and 'A' give 1E00h.
    return static_cast<uint16_t>(kScanOfPrintable[ch - 0x20] << 8);
  }
  return 0;
}

}  // namespace pc::keys
