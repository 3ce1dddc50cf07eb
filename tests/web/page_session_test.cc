/*
 * Exercises how a link's key script is parsed and then fed, ahead of the visitor's own keys, into
 * a running session. ReadLinkScript turns text into steps, and SessionInput plays those steps
 * against a clock, passes on to the visitor's source when they run out or are dropped, and writes
 * down as script text what it delivered. A virtual clock moves when code sleeps on it, so the
 * tests state exact microseconds and finish at once. Two test doubles stand at the edges: one
 * supplies the visitor's keys, the other logs the progress calls and spends the pauses.
 */
#include "web/page_session.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>

#include "pc/machine/clocks.h"

namespace web {
namespace {

using pc::machine::InputEvent;
using pc::machine::InputKind;

// The visitor's keys: queued events, or a run the page abandoned.
class Visitor final : public pc::machine::InputSource {
 public:
  std::optional<InputEvent> Poll(pc::machine::Clock&) override {
    // Abandonment is checked before the queue, so keys still queued are withheld once the run is
    // given up.
    if (abandoned || events.empty()) return std::nullopt;
    const InputEvent e = events.front();
    events.pop_front();
    return e;
  }
  // Returns at once even with nothing queued, so a test must push the visitor's key before it
  // waits for one.
  std::optional<InputEvent> Wait(pc::machine::Clock& c) override { return Poll(c); }
  // An empty queue is not exhaustion: more keys may be pushed later, and only abandonment ends the
  // source.
  bool Exhausted(pc::machine::Clock&) override { return abandoned; }
  std::deque<InputEvent> events;
  bool abandoned = false;
};

TEST(LinkScript, ReadLikePcsimsKeysWithItsLimits) {
  const LinkScript good = ReadLinkScript("12{Wait:300}+{Enter}", false);
  ASSERT_TRUE(good.ok) << good.error;
  // The steps are 1, 2, the wait, + and Enter, which puts the wait at index 2. Read at once, the
  // same script loses its wait and has four.
  EXPECT_EQ(good.steps.size(), 5u);
  EXPECT_TRUE(good.steps[2].is_wait());
  const LinkScript at_once = ReadLinkScript("12{Wait:300}+{Enter}", true);
  ASSERT_TRUE(at_once.ok);
  EXPECT_EQ(at_once.steps.size(), 4u);

  // Each expected text is matched as a part of the message. Byte positions count from 1: in
  // 12{Bogus} the brace is the third byte.
  const struct {
    std::string script;
    std::string says;
  } bad[] = {
      {"12{Bogus}", "the link's keys are not a key script: at byte 3, unknown key name {Bogus}"},
      {"1\x1b]0;x\x07",
       "at byte 2, a control character; name the key in braces instead (1\\x1b]0;x\\x07)"},
      {"{Wait:5", "at byte 1, '{' without its closing '}'"},
      {std::string(sim::kMaxKeyScriptBytes + 1, '1'),
       "the link's keys: more than the 8388608 bytes a key script may have"},
  };
  for (const auto& c : bad) {
    const LinkScript link = ReadLinkScript(c.script, false);
    EXPECT_FALSE(link.ok);
    EXPECT_TRUE(link.steps.empty());
    EXPECT_NE(link.error.find(c.says), std::string::npos) << link.error;
    // The message stays short even for the script of over eight million bytes, so it cannot quote
    // its input whole.
    EXPECT_LE(link.error.size(), 200u);
  }
  std::string snaps;
  // The bound is inclusive, which makes one {Snap} more than the limit.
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
  // The high byte is the scan code and the low byte the character: 0x02 and 0x31 for 1. The
  // visitor's 0x0332 is 2 in the same way.
  EXPECT_EQ(first->key_word, 0x0231);
  EXPECT_EQ(clock.NowUs(), 300'000u);
  clock.Sleep(1'000'000);
  const auto second = input.Poll(clock);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->key_word, 0x0332);
  // The visitor's key was queued before the replay began, yet its wait is measured to the moment
  // it was taken: 1,300,000 - 300,000 us gives {Wait:1000}.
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
  // The link's remaining 2 and 3 stop too, although they do not come from the visitor's queue.
  EXPECT_FALSE(input.Poll(clock).has_value());
  EXPECT_FALSE(input.Wait(clock).has_value());
  EXPECT_EQ(input.text(), "1");
}

// What the page hears of a replay; its pauses take the time they are
// given, unless it takes the keyboard over in one.
class Pace final : public ReplayPace {
 public:
  explicit Pace(pc::machine::VirtualClock& clock) : clock_(clock) {}
  void Step(size_t done, size_t total) override {
    log += "step " + std::to_string(done) + "/" + std::to_string(total) + ";";
  }
  // The pause arrives in microseconds and is logged in milliseconds, as scripts write it.
  void Pause(uint64_t us, size_t done, size_t total) override {
    log += "pause " + std::to_string(us / 1000) + " at " + std::to_string(done) + "/" +
           std::to_string(total) + ";";
    if (take_over_in_pause && input != nullptr) {
      // This calls back into the input while it is still inside its own wait, and leaves the clock
      // where it was.
      input->TakeOver();
    } else {
      clock_.Sleep(us);
    }
  }
  void Ended(size_t done, size_t total, bool taken_over) override {
    log += std::string(taken_over ? "taken over" : "ended") + " at " + std::to_string(done) + "/" +
           std::to_string(total) + ";";
  }
  std::string log;
  bool take_over_in_pause = false;
  // Set after construction, because the input itself needs the pace first. While it is null,
  // pauses simply sleep.
  SessionInput* input = nullptr;

 private:
  pc::machine::VirtualClock& clock_;
};

TEST(SessionInput, AReplayCountsItsEventsAndWaitsItsPausesWithThePage) {
  pc::machine::VirtualClock clock({2026, 1, 1, 0, 0, 0});
  Visitor visitor;
  Pace pace(clock);
  SessionInput input(visitor, ReadLinkScript("1{Wait:250}2{Wait:50}", false).steps, clock.NowUs(),
                     &pace);
  EXPECT_TRUE(input.replaying());
  ASSERT_TRUE(input.Wait(clock).has_value());
  ASSERT_TRUE(input.Wait(clock).has_value());
  EXPECT_EQ(clock.NowUs(), 250'000u);
  visitor.events.push_back(InputEvent{InputKind::kKey, 0x0433});
  ASSERT_TRUE(input.Wait(clock).has_value());  // after the script's last pause
  EXPECT_EQ(clock.NowUs(), 300'000u);
  EXPECT_FALSE(input.replaying());
  // The total counts keys and not waits, so four steps give 2. The closing pause still runs at
  // 2/2, before the end is reported.
  EXPECT_EQ(pace.log, "step 1/2;pause 250 at 1/2;step 2/2;pause 50 at 2/2;ended at 2/2;");
}

TEST(SessionInput, TheVisitorTakesOverInALongPause) {
  pc::machine::VirtualClock clock({2026, 1, 1, 0, 0, 0});
  Visitor visitor;
  Pace pace(clock);
  SessionInput input(visitor, ReadLinkScript("1{Wait:86400000}6", false).steps, clock.NowUs(),
                     &pace);
  pace.input = &input;
  pace.take_over_in_pause = true;
  ASSERT_TRUE(input.Wait(clock).has_value());
  visitor.events.push_back(InputEvent{InputKind::kKey, 0x0332});
  // The day's pause ends with the take-over: the visitor's key comes next,
  // at once, and the link's 6 never.
  const auto next = input.Wait(clock);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->key_word, 0x0332);
  EXPECT_EQ(clock.NowUs(), 0u);
  EXPECT_EQ(pace.log, "step 1/2;pause 86400000 at 1/2;taken over at 1/2;");
  // No wait is written between the keys: the abandoned pause took no time on the clock.
  EXPECT_EQ(input.text(), "12");
  EXPECT_FALSE(input.Poll(clock).has_value());
}

TEST(SessionInput, WrittenDownOnTheScriptsTimeThenTheVisitors) {
  // A real clock is far from 0 at the start: the first pause counts from it.
  pc::machine::VirtualClock clock({2026, 1, 1, 0, 0, 0});
  clock.Sleep(5'000'000);
  Visitor visitor;
  Pace pace(clock);
  SessionInput input(visitor, ReadLinkScript("{Wait:300}1{Wait:200}2", false).steps, clock.NowUs(),
                     &pace);
  ASSERT_TRUE(input.Wait(clock).has_value());
  EXPECT_EQ(clock.NowUs(), 5'300'000u);
  // The page was slow to take the next one: the script's pause is written.
  clock.Sleep(900'000);
  ASSERT_TRUE(input.Wait(clock).has_value());
  visitor.events.push_back(InputEvent{InputKind::kKey, 0x0433});
  clock.Sleep(1'000'000);
  ASSERT_TRUE(input.Wait(clock).has_value());
  // The link's 2 came at least 900 ms after the 1 but is written with the script's 200, while the
  // visitor's 3 gets the measured 1000.
  EXPECT_EQ(input.text(), "{Wait:300}1{Wait:200}2{Wait:1000}3");
  // Replayed at once, however slowly the page went: no pauses between.
  Visitor later;
  Pace at_once_pace(clock);
  SessionInput at_once(later, ReadLinkScript("{Wait:300}1{Wait:200}2", true).steps, clock.NowUs(),
                       &at_once_pace);
  ASSERT_TRUE(at_once.Poll(clock).has_value());
  clock.Sleep(500'000);
  ASSERT_TRUE(at_once.Poll(clock).has_value());
  EXPECT_EQ(at_once.text(), "12");
}

TEST(SessionInput, TakenOverBetweenKeysDropsTheRest) {
  pc::machine::VirtualClock clock({2026, 1, 1, 0, 0, 0});
  Visitor visitor;
  Pace pace(clock);
  SessionInput input(visitor, ReadLinkScript("123", true).steps, clock.NowUs(), &pace);
  ASSERT_TRUE(input.Poll(clock).has_value());
  input.TakeOver();
  EXPECT_FALSE(input.Poll(clock).has_value());
  EXPECT_FALSE(input.replaying());
  EXPECT_EQ(pace.log, "step 1/3;taken over at 1/3;");
  // A script of pauses alone types nothing and replays nothing.
  Pace idle(clock);
  SessionInput pauses(visitor, ReadLinkScript("{Wait:100}", false).steps, clock.NowUs(), &idle);
  // With no key to deliver there is nothing to count, so the pace hears no step, pause or end.
  EXPECT_FALSE(pauses.replaying());
  EXPECT_FALSE(pauses.Poll(clock).has_value());
  EXPECT_EQ(idle.log, "");
}

}  // namespace
}  // namespace web
