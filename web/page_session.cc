#include "web/page_session.h"

#include <vector>

#include "messages/printable.h"

namespace web {

namespace {

// What the page's wait may leave of a pause, to be slept exactly.
constexpr uint64_t kPauseSlackUs = 50'000;

size_t EventsOf(const std::vector<sim::ScriptStep>& steps) {
  size_t events = 0;
  for (const sim::ScriptStep& step : steps) events += step.is_wait() ? 0 : 1;
  return events;
}

}  // namespace

LinkScript ReadLinkScript(std::string_view script, bool at_once) {
  LinkScript link;
  if (script.size() > sim::kMaxKeyScriptBytes) {
    link.error = "the link's keys: more than the " + std::to_string(sim::kMaxKeyScriptBytes) +
                 " bytes a key script may have";
    return link;
  }
  sim::ParsedScript parsed = sim::ParseKeyScript(script, sim::kMaxSnapshots);
  if (!parsed.ok) {
    size_t caret = 0;
    const std::string excerpt = messages::Excerpt(script, parsed.error.offset, 60, &caret);
    link.error = "the link's keys are not a key script: at byte " +
                 std::to_string(parsed.error.offset + 1) + ", " + parsed.error.message + " (" +
                 excerpt + ")";
    return link;
  }
  // In place: a script may be a million steps.
  link.steps = std::move(parsed.steps);
  if (at_once)
    std::erase_if(link.steps, [](const sim::ScriptStep& step) { return step.is_wait(); });
  link.events = EventsOf(link.steps);
  link.ok = true;
  return link;
}

SessionInput::SessionInput(pc::machine::InputSource& visitor, std::vector<sim::ScriptStep> script,
                           uint64_t start_us, ReplayPace* pace)
    : visitor_(visitor),
      pace_(pace),
      total_(EventsOf(script)),
      released_us_(start_us),
      timeline_us_(start_us),
      written_(kSessionMinPauseMs, start_us) {
  // A script of pauses alone types nothing: no replay to follow.
  if (total_ > 0) script_ = std::make_unique<sim::ScriptedInput>(std::move(script), start_us);
}

bool SessionInput::Replaying(pc::machine::Clock& clock) {
  if (total_ == 0 || replay_over_) return false;
  if (!taken_over_ && !script_->Exhausted(clock)) return true;
  replay_over_ = true;
  script_.reset();  // its memory back: a script may be megabytes
  if (pace_ != nullptr) pace_->Ended(done_, total_, taken_over_);
  return false;
}

std::optional<pc::machine::InputEvent> SessionInput::TakeScripted(pc::machine::Clock& clock) {
  const uint64_t due = script_->DueUs();
  const std::optional<pc::machine::InputEvent> event = script_->Poll(clock);
  if (!event) return std::nullopt;
  ++done_;
  if (pace_ != nullptr) pace_->Step(done_, total_);
  return Noted(event, due > released_us_ ? due - released_us_ : 0, clock);
}

std::optional<pc::machine::InputEvent> SessionInput::NotedVisitor(
    std::optional<pc::machine::InputEvent> event, pc::machine::Clock& clock) {
  if (!event) return event;
  const uint64_t now = clock.NowUs();
  return Noted(event, now > released_us_ ? now - released_us_ : 0, clock);
}

std::optional<pc::machine::InputEvent> SessionInput::Noted(
    std::optional<pc::machine::InputEvent> event, uint64_t pause_us, pc::machine::Clock& clock) {
  released_us_ = clock.NowUs();
  timeline_us_ += pause_us;
  if (!event || !complete_) return event;
  const std::string text = written_.Next(*event, timeline_us_);
  if (text_.size() + text.size() > sim::kMaxKeyScriptBytes) {
    complete_ = false;
  } else {
    text_ += text;
  }
  return event;
}

std::optional<pc::machine::InputEvent> SessionInput::Poll(pc::machine::Clock& clock) {
  if (visitor_.Exhausted(clock)) return std::nullopt;  // the page started another run
  if (Replaying(clock)) return TakeScripted(clock);
  return NotedVisitor(visitor_.Poll(clock), clock);
}

std::optional<pc::machine::InputEvent> SessionInput::Wait(pc::machine::Clock& clock) {
  while (Replaying(clock)) {
    if (visitor_.Exhausted(clock)) return std::nullopt;
    if (const std::optional<pc::machine::InputEvent> event = TakeScripted(clock)) return event;
    // Not yet due: the page waits, and may be interrupted by the visitor.
    const uint64_t due = script_->DueUs();
    if (pace_ != nullptr && clock.NowUs() < due) pace_->Pause(due - clock.NowUs(), done_, total_);
    if (taken_over_ || visitor_.Exhausted(clock)) continue;
    // Woken well before its end (a timer has its longest delay): wait on.
    const uint64_t now = clock.NowUs();
    if (pace_ != nullptr && now + kPauseSlackUs < due) continue;
    // What is left of the pause, exactly, as the clock keeps a delay.
    if (now < due) clock.Sleep(due - now);
  }
  if (visitor_.Exhausted(clock)) return std::nullopt;  // abandoned during the replay
  return NotedVisitor(visitor_.Wait(clock), clock);
}

}  // namespace web
