/*
 * Checks how a browser's key name and modifiers are turned into an input event for the simulated
 * PC. Two tables drive the same DecodeDomKey call: one lists keys with the event they must give,
 * the other those that must give none and so stay with the browser.
 */
#include "web/dom_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace web {
namespace {

using pc::machine::InputKind;

// Bits that are combined in a case and unpacked by ModifiersOfBits; the values must agree with the
// ones it reads.
constexpr int kShift = 1;
constexpr int kCtrl = 2;
constexpr int kAlt = 4;
constexpr int kMeta = 8;

struct KeyCase {
  std::string key;
  int modifiers;
  InputKind kind;
  // Scan code in the high byte, character in the low byte. It is compared for the other kinds too,
  // where it must be 0.
  uint16_t word;  // for kKey
};

TEST(DomKeys, KeyPressesBecomeThePcsInput) {
  // "a" is scan code 0x1E with character 0x61, hence 0x1E61. Ctrl turns "c" into control character
  // 3 and keeps its scan code, 0x2E03; Alt leaves the character byte 0, as in 0x2D00 for "x".
  const KeyCase cases[] = {
      {"Enter", 0, InputKind::kKey, 0x1C0D},
      {"Escape", 0, InputKind::kKey, 0x011B},
      {"Backspace", 0, InputKind::kKey, 0x0E08},
      {"Tab", 0, InputKind::kKey, 0x0F09},
      {"ArrowUp", 0, InputKind::kKey, 0x4800},
      {"ArrowLeft", 0, InputKind::kKey, 0x4B00},
      {"ArrowRight", kShift, InputKind::kKey, 0x4D00},
      {"PageDown", 0, InputKind::kKey, 0x5100},
      {"Insert", 0, InputKind::kKey, 0x5200},
      {"Delete", 0, InputKind::kKey, 0x5300},
      {"Home", 0, InputKind::kKey, 0x4700},
      {"End", 0, InputKind::kKey, 0x4F00},
      {"F1", 0, InputKind::kKey, 0x3B00},
      {"F5", 0, InputKind::kKey, 0x3F00},
      {"F12", 0, InputKind::kKey, 0x8600},
      {"a", 0, InputKind::kKey, 0x1E61},
      {"A", kShift, InputKind::kKey, 0x1E41},
      {"*", kShift, InputKind::kKey, 0x092A},
      {" ", 0, InputKind::kKey, 0x3920},
      {"7", 0, InputKind::kKey, 0x0837},
      {"c", kCtrl, InputKind::kKey, 0x2E03},
      {"C", kCtrl | kShift, InputKind::kKey, 0x2E03},
      {"x", kAlt, InputKind::kKey, 0x2D00},
      {"@", kCtrl | kAlt, InputKind::kKey, 0x0340},  // AltGr types the character
      {"\xC3\xA9", 0, InputKind::kKey, 0x0082},      // é: its code page byte, no scan code
      {"\xC2\xA3", kCtrl | kAlt, InputKind::kKey, 0x009C},
      {"Pause", kCtrl, InputKind::kCtrlBreak, 0},
      {"Cancel", kCtrl, InputKind::kCtrlBreak, 0},
      {"CapsLock", 0, InputKind::kToggleCaps, 0},
      {"NumLock", 0, InputKind::kToggleNum, 0},
      {"ScrollLock", kShift, InputKind::kToggleScroll, 0},
  };
  for (const KeyCase& c : cases) {
    const auto event = DecodeDomKey(c.key, ModifiersOfBits(c.modifiers));
    // Fatal, since the lines below read the event.
    ASSERT_TRUE(event.has_value()) << c.key << " with modifiers " << c.modifiers;
    EXPECT_EQ(event->kind, c.kind) << c.key;
    EXPECT_EQ(event->key_word, c.word) << c.key << " with modifiers " << c.modifiers;
  }
}

TEST(DomKeys, KeysWithoutAPcWordStayWithTheBrowser) {
  // Besides combinations without a word, the table holds near misses of valid names: "Space" where
  // the browser sends " ", "Esc" for "Escape", "F05" with a leading zero, and F0 and F13 just
  // outside the range. A lone "\xC3" is a cut-off UTF-8 sequence and must be refused, not read as
  // a character.
  const std::pair<std::string, int> cases[] = {
      {"Pause", 0},      {"Tab", kShift},    {"F5", kShift},      {"ArrowLeft", kCtrl},
      {"F4", kAlt},      {"Enter", kCtrl},   {"a", kMeta},        {"1", kCtrl},
      {"1", kAlt},       {"\xC3\xA9", kAlt}, {"\xE2\x82\xAC", 0},  // € is not in code page 437
      {"Shift", kShift}, {"Control", kCtrl}, {"Dead", 0},         {"Unidentified", 0},
      {"", 0},           {"ab", 0},          {"\xC3", 0},         {"Space", 0},
      {"Ctrl-C", 0},     {"Esc", 0},         {"F13", 0},          {"F0", 0},
      {"F05", 0},
  };
  for (const auto& [key, modifiers] : cases) {
    EXPECT_FALSE(DecodeDomKey(key, ModifiersOfBits(modifiers)).has_value())
        << key << " with modifiers " << modifiers;
  }
}

}  // namespace
}  // namespace web
