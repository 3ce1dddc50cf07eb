/*
 * Tests the input of a session started from a link: the link's key script is read into steps, and
 * SessionInput plays these before it passes on the visitor's own keys. A virtual clock makes the
 * pauses exact without real waiting. The text SessionInput writes down is compared as well, since
 * it has to describe the whole run as a script.
 */
#include "web/page_session.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "pc/machine/clocks.h"

namespace web {
namespace {

using pc::machine::InputEvent;
using pc::machine::InputKind;

// The visitor's keys: queued events, or a run the page abandoned.
class Visitor final : public pc::machine::InputSource {
 public:
  std::optional<InputEvent> Poll(pc::machine::Clock&) override {
    // Checked before the queue, so events still waiting are withheld once the run is abandoned.
    if (abandoned || events.empty()) return std::nullopt;
    const InputEvent e = events.front();
    events.pop_front();
    return e;
  }
  // Does not block: with nothing queued it returns empty at once, so a test cannot hang here.
  std::optional<InputEvent> Wait(pc::machine::Clock& c) override { return Poll(c); }
  bool Exhausted(pc::machine::Clock&) override { return abandoned; }
  std::deque<InputEvent> events;
  bool abandoned = false;
};

TEST(LinkScript, ReadLikePcsimsKeysWithItsLimits) {
  const LinkScript good = ReadLinkScript("12{Wait:300}+{Enter}", false);
  ASSERT_TRUE(good.ok) << good.error;
  // The steps are 1, 2, the pause, + and Enter, with the pause at index 2. Read with true, the
  // same script loses its pause and has 4.
  EXPECT_EQ(good.steps.size(), 5u);
  EXPECT_TRUE(good.steps[2].is_wait());
  const LinkScript at_once = ReadLinkScript("12{Wait:300}+{Enter}", true);
  ASSERT_TRUE(at_once.ok);
  EXPECT_EQ(at_once.steps.size(), 4u);

  const struct {
    std::string script;
    // A part of the expected message. Byte positions in it count from 1, so the brace after "12"
    // is at byte 3.
    std::string says;
  } bad[] = {
      {"12{Bogus}", "the link's keys are not a key script: at byte 3, unknown key name {Bogus}"},
      {"1\x1b]0;x\x07",
       "at byte 2, a control character; name the key in braces instead (1\\x1b]0;x\\x07)"},
      {"{Wait:5", "at byte 1, '{' without its closing '}'"},
      {std::string(sim::kMaxKeyScriptBytes + 1, '1'),
       "the link's keys are longer than the 8388608 bytes a key script may have"},
  };
  for (const auto& c : bad) {
    const LinkScript link = ReadLinkScript(c.script, false);
    EXPECT_FALSE(link.ok);
    // A bad script gives no steps at all, not even the valid ones before the error.
    EXPECT_TRUE(link.steps.empty());
    EXPECT_NE(link.error.find(c.says), std::string::npos) << link.error;
    // The message stays short even for the script of more than 8 million bytes.
    EXPECT_LE(link.error.size(), 200u);
  }
  std::string snaps;
  // The <= adds one {Snap} more than the limit allows.
  for (size_t i = 0; i <= sim::kMaxSnapshots; ++i) snaps += "{Snap}";
  EXPECT_NE(ReadLinkScript(snaps, false).error.find("more than 1000 {Snap}"), std::string::npos);
}

TEST(SessionInput, TheLinksKeysFirstThenTheVisitorsAllWrittenDown) {
  pc::machine::VirtualClock clock({2026, 1, 1, 0, 0, 0});
  Visitor visitor;
  visitor.events.push_back(InputEvent{InputKind::kKey, 0x0332});  // typed during the replay
  SessionInput input(visitor, ReadLinkScript("{Wait:300}1", false).steps, clock.NowUs());
  // The pause holds the link's key back, and the visitor's behind it.
  EXPECT_FALSE(input.Poll(clock).has_value());
  const auto first = input.Wait(clock);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->key_word, 0x0231);
  // The wait moved the clock through the link's pause of 300 ms.
  EXPECT_EQ(clock.NowUs(), 300'000u);
  // A second passes before the visitor's key is taken, and it appears in the text as {Wait:1000}.
  clock.Sleep(1'000'000);
  const auto second = input.Poll(clock);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->key_word, 0x0332);
  EXPECT_EQ(input.text(), "{Wait:300}1{Wait:1000}2");
  EXPECT_TRUE(input.complete());
  // Once the page abandons the run, nothing more comes.
  visitor.events.push_back(InputEvent{InputKind::kKey, 0x0433});
  visitor.abandoned = true;
  EXPECT_FALSE(input.Poll(clock).has_value());
  EXPECT_TRUE(input.Exhausted(clock));
}

TEST(SessionInput, AbandonedWhileTheLinkStillTypes) {
  pc::machine::VirtualClock clock({2026, 1, 1, 0, 0, 0});
  Visitor visitor;
  SessionInput input(visitor, ReadLinkScript("123", true).steps, clock.NowUs());
  ASSERT_TRUE(input.Poll(clock).has_value());
  visitor.abandoned = true;
  EXPECT_FALSE(input.Poll(clock).has_value());
  EXPECT_FALSE(input.Wait(clock).has_value());
  // The link's 2 and 3 were neither delivered nor written down.
  EXPECT_EQ(input.text(), "1");
}

}  // namespace
}  // namespace web
