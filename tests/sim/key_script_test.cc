/*
 * Checks the parser that turns a text script into steps, each step being either a wait or one
 * input event. Good scripts are compared by the key words and the number of steps they yield. Bad
 * ones must yield no steps at all, only an error with an offset and a message. Most cases are
 * table rows, so a new spelling can be covered by adding a row.
 */
#include "sim/key_script.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

using pc::machine::InputKind;

struct Good {
  const char* script;
  std::vector<uint16_t> key_words;  // the key events, in order
  // Counts the steps of every kind, so a stray wait or non-key event fails the test even when the
  // key words match.
  size_t steps;
};

TEST(KeyScript, CharactersAndNamesBecomeBiosKeyWords) {
  // A key word has the scan code in its high byte and the character in its low byte: the key 1 is
  // scan code 02h and character 31h, so 0x0231. Keys such as {F5} have no character and a low byte
  // of 0. The é row expects its code page 437 byte, 82h, under scan code 0. Line breaks give no
  // step.
  const Good cases[] = {
      {"", {}, 0},
      {"12+", {0x0231, 0x0332, 0x0D2B}, 3},
      {"aA ", {0x1E61, 0x1E41, 0x3920}, 3},
      {"{Enter}{Esc}{F5}{Up}{Left}{Right}{Down}",
       {0x1C0D, 0x011B, 0x3F00, 0x4800, 0x4B00, 0x4D00, 0x5000},
       7},
      {"{F11}{F12}{Ins}{Del}{Ctrl-C}", {0x8500, 0x8600, 0x5200, 0x5300, 0x2E03}, 5},
      {"{Key:3B00}{Key:1c0d}", {0x3B00, 0x1C0D}, 2},
      {"{{x}}", {0x1A7B, 0x2D78, 0x1B7D}, 3},
      {"*/-=.", {0x092A, 0x352F, 0x0C2D, 0x0D3D, 0x342E}, 5},
      {"1\n2\r\n", {0x0231, 0x0332}, 2},
      {"é", {0x0082}, 1},
  };
  for (const Good& c : cases) {
    const ParsedScript parsed = ParseKeyScript(c.script);
    ASSERT_TRUE(parsed.ok) << c.script << ": " << parsed.error.message;
    EXPECT_EQ(parsed.steps.size(), c.steps) << c.script;
    std::vector<uint16_t> words;
    for (const ScriptStep& s : parsed.steps) {
      if (!s.is_wait() && s.event().kind == InputKind::kKey) words.push_back(s.event().key_word);
    }
    EXPECT_EQ(words, c.key_words) << c.script;
  }
}

TEST(KeyScript, ActionsWaitsAndMouseEvents) {
  const ParsedScript parsed = ParseKeyScript(
      "{Wait:250}{Snap}{Ctrl-Break}{CapsLock}{NumLock}{Mouse:Up}{Mouse:Right}{Mouse:LeftButton}");
  ASSERT_TRUE(parsed.ok);
  ASSERT_EQ(parsed.steps.size(), 8u);
  EXPECT_TRUE(parsed.steps[0].is_wait());
  EXPECT_EQ(parsed.steps[0].wait_ms(), 250u);
  EXPECT_EQ(parsed.steps[1].event().kind, InputKind::kSnapshot);
  EXPECT_EQ(parsed.steps[2].event().kind, InputKind::kCtrlBreak);
  EXPECT_EQ(parsed.steps[3].event().kind, InputKind::kToggleCaps);
  EXPECT_EQ(parsed.steps[4].event().kind, InputKind::kToggleNum);
  EXPECT_EQ(parsed.steps[5].event().dy, -1);
  EXPECT_EQ(parsed.steps[6].event().dx, 1);
  EXPECT_EQ(parsed.steps[7].event().button, pc::machine::MouseButton::kLeft);
}

// The offset is where the faulty item starts, not the bad character inside it: {Key:12G4} reports
// 0, although the G comes later. Control bytes in an unknown name must come back in the message as
// escapes, not raw.
TEST(KeyScript, MalformedScriptsPointAtTheirFault) {
  struct Bad {
    const char* script;
    size_t offset;
    const char* says;
  };
  const Bad cases[] = {
      {"12{Enter", 2, "closing"},
      {"ab}", 2, "lone"},
      {"{Nope}", 0, "unknown key name {Nope}"},
      {"x{Key:12}", 1, "four hexadecimal"},
      {"{Key:12G4}", 0, "four hexadecimal"},
      {"{Wait:}", 0, "milliseconds"},
      {"{Wait:-5}", 0, "milliseconds"},
      {"{Wait:99999999999}", 0, "milliseconds"},
      {"a\tb", 1, "control character"},
      {"\xC3", 0, "code page 437"},
      {"€", 0, "code page 437"},
      {"{}", 0, "unknown key name"},
      {"1{Es\x1b]0;x\x07}", 1, "unknown key name {Es\\x1b]0;x\\x07}"},
  };
  for (const Bad& c : cases) {
    const ParsedScript parsed = ParseKeyScript(c.script);
    EXPECT_FALSE(parsed.ok) << c.script;
    EXPECT_TRUE(parsed.steps.empty());
    EXPECT_EQ(parsed.error.offset, c.offset) << c.script;
    EXPECT_NE(parsed.error.message.find(c.says), std::string::npos)
        << c.script << ": " << parsed.error.message;
  }
}

TEST(KeyScript, SnapshotsAreLimitedAndLongNamesCut) {
  const ParsedScript few = ParseKeyScript("{Snap}a{Snap}{Snap}", 2);
  ASSERT_FALSE(few.ok);
  // The third {Snap} is the one over the limit, and it starts at 6 + 1 + 6 = 13.
  EXPECT_EQ(few.error.offset, 13u);
  EXPECT_EQ(few.error.message, "more than 2 {Snap} in one script");
  std::string many;
  for (size_t i = 0; i <= kMaxSnapshots; ++i) many += "{Snap}";
  EXPECT_FALSE(ParseKeyScript(many).ok);
  // Takes off one {Snap}, six characters, which leaves exactly kMaxSnapshots of them.
  many.resize(many.size() - 6);
  EXPECT_TRUE(ParseKeyScript(many).ok);

  const ParsedScript long_name = ParseKeyScript("{" + std::string(100000, 'x') + "}");
  ASSERT_FALSE(long_name.ok);
  EXPECT_LT(long_name.error.message.size(), 80u) << long_name.error.message;
}

}  // namespace
}  // namespace sim
