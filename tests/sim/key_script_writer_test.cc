/*
 * Checks the writer of key scripts against the parser: an event is written as text, the text is
 * parsed again, and the result must equal the event. This keeps the two in step, so a change to
 * the notation has to be made on both sides. A few spellings are also fixed exactly, since a round
 * trip alone would accept any text that parses back. Comments get their own test, because they
 * must leave the events untouched.
 */
#include "sim/key_script_writer.h"

#include <gtest/gtest.h>

#include "pc/keys.h"
#include "sim/key_script.h"

namespace sim {
namespace {

using pc::machine::InputEvent;
using pc::machine::InputKind;
using pc::machine::MouseButton;

// The events a script of these steps holds, pauses left out.
std::vector<InputEvent> EventsOf(const std::string& script) {
  const ParsedScript parsed = ParseKeyScript(script);
  EXPECT_TRUE(parsed.ok) << script << ": " << parsed.error.message;
  std::vector<InputEvent> events;
  for (const ScriptStep& step : parsed.steps) {
    if (!step.is_wait()) events.push_back(step.event());
  }
  return events;
}

// A mismatch in any one field counts, so a mouse event that reads back with a stray key word is
// not the same.
bool Same(const InputEvent& a, const InputEvent& b) {
  return a.kind == b.kind && a.key_word == b.key_word && a.dx == b.dx && a.dy == b.dy &&
         a.button == b.button;
}

TEST(KeyScriptWriter, EveryEventReadsBackAsItself) {
  std::vector<InputEvent> events;
  // Every key word whose low byte is a character or that names a key, and
  // raw words the notation can only spell out.
  for (uint16_t c = 0x20; c < 0x7F; ++c)
    events.push_back({InputKind::kKey, pc::keys::KeyWordOf(static_cast<uint8_t>(c))});
  for (const pc::keys::NamedKey& key : pc::keys::kNamedKeys) {
    for (const uint16_t word : key.words) events.push_back({InputKind::kKey, word});
  }
  // 0x3920 ^ 0x0100 is 0x3820: a space under another scan code than the space key's 39h. Writing
  // it as a plain space would read back as 0x3920 and lose the difference.
  for (const uint16_t word : {0x2E03, 0x0000, 0x0082, 0x1C0A, 0x3920 ^ 0x0100, 0xFFFF}) {
    events.push_back({InputKind::kKey, word});
  }
  for (const InputKind kind : {InputKind::kCtrlBreak, InputKind::kToggleCaps, InputKind::kToggleNum,
                               InputKind::kToggleScroll, InputKind::kSnapshot}) {
    events.push_back({kind});
  }
  events.push_back({InputKind::kMouseButton, 0, 0, 0, MouseButton::kLeft});
  events.push_back({InputKind::kMouseButton, 0, 0, 0, MouseButton::kRight});
  // Each of these moves must fit in a single step, as the size check below demands; 127 is the
  // largest distance used either way.
  for (const auto& [dx, dy] :
       {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {5, -3}, {-127, 127}, {0, 0}}) {
    events.push_back({InputKind::kMouseMove, 0, dx, dy});
  }
  for (const InputEvent& event : events) {
    const std::string text = EventText(event);
    const std::vector<InputEvent> read = EventsOf(text);
    ASSERT_EQ(read.size(), 1u) << text;
    EXPECT_TRUE(Same(read[0], event)) << text;
  }
  // The notation's own spellings, where it has them.
  EXPECT_EQ(EventText({InputKind::kKey, 0x1C0D}), "{Enter}");
  EXPECT_EQ(EventText({InputKind::kKey, 0x1A7B}), "{{");
  EXPECT_EQ(EventText({InputKind::kKey, 0x2E03}), "{Ctrl-C}");
  EXPECT_EQ(EventText({InputKind::kKey, 0x1C0A}), "{Key:1C0A}");
  EXPECT_EQ(EventText({InputKind::kMouseMove, 0, 0, -1}), "{Mouse:Up}");
}

TEST(KeyScriptWriter, AMoveTooLongForOneStepIsCutIntoSteps) {
  const std::vector<InputEvent> read = EventsOf(EventText({InputKind::kMouseMove, 0, 300, -2}));
  // One step carries at most 127, so 300 needs three. Only the count and the sums are checked, not
  // how the distance is shared out.
  ASSERT_EQ(read.size(), 3u);
  int dx = 0, dy = 0;
  for (const InputEvent& e : read) {
    dx += e.dx;
    dy += e.dy;
  }
  EXPECT_EQ(dx, 300);
  EXPECT_EQ(dy, -2);
}

TEST(KeyScriptWriter, CommentsAreSkippedAndTheHeadsAreRead) {
  // The line break inside the first comment must come back as a space and its brace unharmed. Only
  // the keys 1 and 2 count as events, and only the two comments ahead of the first key are heads.
  const std::string script = CommentText("pcsim --path C:\\A}B\nC") + "\n" + CommentText("two") +
                             "\r\n1{#inner}2{Wait:5}" + CommentText("after");
  EXPECT_EQ(EventsOf(script).size(), 2u);
  EXPECT_EQ(LeadingComments(script), (std::vector<std::string>{"pcsim --path C:\\A}B C", "two"}));
  EXPECT_TRUE(LeadingComments("x{#not at the head}").empty());
  // A comment that does not close is a fault of the script.
  const ParsedScript open = ParseKeyScript("12{#no end}}");
  EXPECT_FALSE(open.ok);
  EXPECT_EQ(open.error.offset, 2u);
  EXPECT_NE(open.error.message.find("'{#' without its closing '}'"), std::string::npos);
  for (const char* bad : {"{Mouse:1}", "{Mouse:128,0}", "{Mouse:1,x}", "{Mouse:,}"}) {
    const ParsedScript parsed = ParseKeyScript(bad);
    EXPECT_FALSE(parsed.ok) << bad;
    EXPECT_NE(parsed.error.message.find("{Mouse:DX,DY}"), std::string::npos) << bad;
  }
}

}  // namespace
}  // namespace sim
