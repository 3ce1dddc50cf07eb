// Hot keys by name: the make code the keyboard interrupt sees, the shift
// state it needs and the key word the BIOS stores for the same keystroke.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "pc/keys.h"

namespace {

using pc::keys::Chord;
using pc::keys::ChordOf;
using pc::keys::Modifier;

// The word holds a scan code in its high byte and a character in its low byte; for Ctrl+K that is
// 25h and the control character 0Bh.
struct ChordCase {
  std::string_view name;
  Modifier modifier;
  uint8_t make_code;
  uint16_t word;
  std::string_view key_name;
};

TEST(Chord, ANameGivesTheKeystrokeAndTheWordTheBiosStoresForIt) {
  // Alt with a digit shows why both codes are kept: the 1 key sends make code 02h, but the stored
  // word is 7800h. Names are accepted in any case and key_name gives them back in capitals.
  const ChordCase cases[] = {
      {"Alt+/", Modifier::kAlt, 0x35, 0x3500, "/"},
      {"alt+q", Modifier::kAlt, 0x10, 0x1000, "Q"},
      {"Alt+1", Modifier::kAlt, 0x02, 0x7800, "1"},
      {"Alt+0", Modifier::kAlt, 0x0B, 0x8100, "0"},
      {"Alt+=", Modifier::kAlt, 0x0D, 0x8300, "="},
      {"Alt+\\", Modifier::kAlt, 0x2B, 0x2B00, "\\"},
      {"Alt+F10", Modifier::kAlt, 0x44, 0x7100, "F10"},
      // The enhanced keyboard's keys: make codes apart from their words.
      {"Alt+F11", Modifier::kAlt, 0x57, 0x8B00, "F11"},
      {"Ctrl+F12", Modifier::kCtrl, 0x58, 0x8A00, "F12"},
      {"CTRL+k", Modifier::kCtrl, 0x25, 0x250B, "K"},
      {"Shift+f1", Modifier::kShift, 0x3B, 0x5400, "F1"},
  };
  for (const ChordCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Chord> chord = ChordOf(c.name);
    ASSERT_TRUE(chord.has_value());
    EXPECT_EQ(chord->modifier, c.modifier);
    EXPECT_EQ(chord->make_code, c.make_code);
    EXPECT_EQ(chord->word, c.word);
    EXPECT_EQ(chord->key_name(), c.key_name);
  }
}

// Covers malformed names, unknown modifiers, function keys outside F1 to F12 or with a leading
// zero, and well-formed combinations that are not supported.
TEST(Chord, KeysWithoutOneWordOfTheirOwnAreRefused) {
  for (std::string_view name : {"", "Alt", "Alt+", "+Q", "Win+Q", "AltGr+Q", "Alt+QQ", "Alt+Q+",
                                "Alt++", "Alt+ ", "Alt+Enter", "Alt+Up", "Alt+F0", "Alt+F01",
                                "Alt+F13", "Ctrl+/", "Ctrl+1", "Shift+A", "Shift+/"}) {
    EXPECT_FALSE(ChordOf(name).has_value()) << name;
  }
}

TEST(Chord, TheBiosTakesAltBeforeCtrlBeforeShift) {
  // Bits 0 and 1 are the two Shift keys, bit 2 is Ctrl and bit 3 Alt. 0Ch holds Ctrl and Alt and
  // counts as Alt; F0h has only lock states and counts as none.
  const struct {
    uint8_t flags;
    Modifier held;
  } cases[] = {
      {0x00, Modifier::kNone}, {0x01, Modifier::kShift}, {0x02, Modifier::kShift},
      {0x04, Modifier::kCtrl}, {0x07, Modifier::kCtrl},  {0x08, Modifier::kAlt},
      {0x0C, Modifier::kAlt},  {0x0F, Modifier::kAlt},   {0xF0, Modifier::kNone},
  };
  for (const auto& c : cases) {
    // The flags are widened to int so that a failure prints a number, not a character.
    EXPECT_EQ(pc::keys::ModifierOfFlags(c.flags), c.held) << int{c.flags};
  }
}

}  // namespace
