// The PC keyboard's key words as the BIOS hands them out (interrupt 16h):
// the key's scan code in the high byte, its character in the low one (0
// for a key without a character). One table for everything that turns
// keys into key words or names them: the key scripts, the terminal's and
// the browser's decoders, the fuzzers and the programs' own key codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc::keys {

// The keys known by name rather than by a character of their own.
enum class Named : uint8_t {
  kEnter,
  kEsc,
  kTab,
  kBackspace,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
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
  kCount,
};

// The shift key held with a named key; the PC's words differ for each.
enum class Modifier : uint8_t { kNone, kShift, kCtrl, kAlt };

struct NamedKey {
  std::string_view name;          // "Enter", "PgUp", "F5": as the key scripts write it
  std::array<uint16_t, 4> words;  // plain, with Shift, with Ctrl, with Alt
};

// clang-format off
inline constexpr std::array<NamedKey, static_cast<size_t>(Named::kCount)> kNamedKeys = {{
    //              plain   Shift   Ctrl    Alt
    {"Enter",     {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}},
    {"Esc",       {0x011B, 0x011B, 0x011B, 0x0100}},
    {"Tab",       {0x0F09, 0x0F00, 0x9400, 0xA500}},
    {"Backspace", {0x0E08, 0x0E08, 0x0E7F, 0x0E00}},
    {"Up",        {0x4800, 0x4800, 0x8D00, 0x9800}},
    {"Down",      {0x5000, 0x5000, 0x9100, 0xA000}},
    {"Left",      {0x4B00, 0x4B00, 0x7300, 0x9B00}},
    {"Right",     {0x4D00, 0x4D00, 0x7400, 0x9D00}},
    {"Home",      {0x4700, 0x4700, 0x7700, 0x9700}},
    {"End",       {0x4F00, 0x4F00, 0x7500, 0x9F00}},
    {"PgUp",      {0x4900, 0x4900, 0x8400, 0x9900}},
    {"PgDn",      {0x5100, 0x5100, 0x7600, 0xA100}},
    {"Ins",       {0x5200, 0x5200, 0x9200, 0xA200}},
    {"Del",       {0x5300, 0x5300, 0x9300, 0xA300}},
    {"F1",        {0x3B00, 0x5400, 0x5E00, 0x6800}},
    {"F2",        {0x3C00, 0x5500, 0x5F00, 0x6900}},
    {"F3",        {0x3D00, 0x5600, 0x6000, 0x6A00}},
    {"F4",        {0x3E00, 0x5700, 0x6100, 0x6B00}},
    {"F5",        {0x3F00, 0x5800, 0x6200, 0x6C00}},
    {"F6",        {0x4000, 0x5900, 0x6300, 0x6D00}},
    {"F7",        {0x4100, 0x5A00, 0x6400, 0x6E00}},
    {"F8",        {0x4200, 0x5B00, 0x6500, 0x6F00}},
    {"F9",        {0x4300, 0x5C00, 0x6600, 0x7000}},
    {"F10",       {0x4400, 0x5D00, 0x6700, 0x7100}},
    {"F11",       {0x8500, 0x8700, 0x8900, 0x8B00}},
    {"F12",       {0x8600, 0x8800, 0x8A00, 0x8C00}},
}};
// clang-format on

constexpr uint16_t WordOf(Named key, Modifier modifier = Modifier::kNone) {
  return kNamedKeys[static_cast<size_t>(key)].words[static_cast<size_t>(modifier)];
}
constexpr uint8_t ScanOf(Named key) {
  return static_cast<uint8_t>(WordOf(key) >> 8);
}
constexpr std::string_view NameOf(Named key) {
  return kNamedKeys[static_cast<size_t>(key)].name;
}

// The named key called `name` (as in the table, exactly); nothing for another name.
std::optional<Named> NamedKeyOf(std::string_view name);
// The name of the named key whose plain key word is `key_word`; empty for any other word.
std::string_view NameOfWord(uint16_t key_word);

// The Insert key's scan code, whose every press the BIOS counts in its flags.
inline constexpr uint8_t kInsertScan = ScanOf(Named::kIns);

// Scan codes of the US keyboard for the printable ASCII characters, from
// 20h (space) to 7Eh (~); a shifted character has the scan code of its key.
// clang-format off
inline constexpr std::array<uint8_t, 95> kScanOfPrintable = {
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
// clang-format on

// The key word of a printable ASCII character (20h to 7Eh) typed on the US
// keyboard; 0 for any other byte.
constexpr uint16_t KeyWordOf(uint8_t ch) {
  if (ch < 0x20 || ch > 0x7E) return 0;
  return static_cast<uint16_t>((kScanOfPrintable[ch - 0x20] << 8) | ch);
}

// The key word of a control code as typed: Ctrl with a letter (01h to 1Ah)
// or with @ ^ _ \ ], and Backspace (08h or 7Fh), Tab, Enter, Ctrl-Enter
// (0Ah) and Esc; 0 for any other byte.
uint16_t ControlKeyWord(uint8_t code);

// The key word of Alt with a letter, a digit, '-', '=' or the Backspace
// (08h or 7Fh): no character, the scan code the BIOS gives it; 0 for any
// other character.
uint16_t AltKeyWord(uint8_t ch);

// Ctrl-C as the keyboard delivers it: the C key's scan code and 03h.
inline constexpr uint16_t kCtrlC = 0x2E03;

// The shift key whose table the BIOS takes a key word from, for the shift
// state in the flag byte at 0040:0017: Alt before Ctrl before Shift.
Modifier ModifierOfFlags(uint8_t keyboard_flags);

// A key pressed with a shift key held, such as a hot key: what the keyboard
// interrupt sees (the key's make code, and the shift state that the BIOS
// keeps in its flags) and the key word the BIOS stores for them. Named as
// "Alt+/", "Ctrl+F12": the shift key, '+', and the key of the US layout.
struct Chord {
  Modifier modifier = Modifier::kAlt;
  uint8_t make_code = 0;  // the key's scan code as the keyboard sends it
  uint16_t word = 0;      // the key word the BIOS stores
  // The key's own part of the name: a capital letter, a digit, a
  // punctuation mark or F1 to F12.
  std::array<char, 4> key{};

  std::string_view key_name() const;
  bool operator==(const Chord&) const = default;
};

// The chords with one key word each, known by their names in any case:
// Alt with a letter, a digit, - = [ ] ; ' ` \ , . / or F1 to F12; Ctrl with
// a letter or F1 to F12; Shift with F1 to F12. Nothing for any other name
// (keys that the BIOS stores in two ways, as the grey cursor keys, or not
// at all, as Ctrl with /).
std::optional<Chord> ChordOf(std::string_view name);
// "Alt", "Ctrl", "Shift"; empty for none.
std::string_view ModifierName(Modifier modifier);

}  // namespace pc::keys
