/*
 * Turns a link's script into steps, then feeds a run from those steps before the visitor's source.
 * Poll and Wait choose the source and hand its event to Noted, which appends it to text_ as script
 * text. The visitor's source alone decides when input is over, so it is asked first.
 */
#include "web/page_session.h"

#include "messages/printable.h"

namespace web {

LinkScript ReadLinkScript(std::string_view script, bool at_once) {
  LinkScript link;
  if (script.size() > sim::kMaxKeyScriptBytes) {
    link.error = "the link's keys are longer than the " + std::to_string(sim::kMaxKeyScriptBytes) +
                 " bytes a key script may have";
    return link;
  }
  sim::ParsedScript parsed = sim::ParseKeyScript(script, sim::kMaxSnapshots);
  if (!parsed.ok) {
    size_t caret = 0;
    const std::string excerpt = messages::Excerpt(script, parsed.error.offset, 60, &caret);
    // The offset counts from 0, the message from 1: offset 0 reads "at byte 1".
    link.error = "the link's keys are not a key script: at byte " +
                 std::to_string(parsed.error.offset + 1) + ", " + parsed.error.message + " (" +
                 excerpt + ")";
    return link;
  }
  for (const sim::ScriptStep& step : parsed.steps) {
    if (!(at_once && step.is_wait())) link.steps.push_back(step);
  }
  link.ok = true;
  return link;
}

std::optional<pc::machine::InputEvent> SessionInput::Noted(
    std::optional<pc::machine::InputEvent> event, pc::machine::Clock& clock) {
  // complete_ never turns true again, so text_ stays an unbroken start of the session, without
  // gaps.
  if (!event || !complete_) return event;
  const std::string text = written_.Next(*event, clock.NowUs());
  if (text_.size() + text.size() > sim::kMaxKeyScriptBytes) {
    complete_ = false;
  } else {
    text_ += text;
  }
  return event;
}

std::optional<pc::machine::InputEvent> SessionInput::Poll(pc::machine::Clock& clock) {
  if (visitor_.Exhausted(clock)) return std::nullopt;  // the page started another run
  // An empty poll here is returned as it is, so visitor keys can't slip in between script steps.
  if (!script_.Exhausted(clock)) return Noted(script_.Poll(clock), clock);
  return Noted(visitor_.Poll(clock), clock);
}

std::optional<pc::machine::InputEvent> SessionInput::Wait(pc::machine::Clock& clock) {
  if (visitor_.Exhausted(clock)) return std::nullopt;
  if (!script_.Exhausted(clock)) {
    std::optional<pc::machine::InputEvent> event = script_.Wait(clock);
    if (visitor_.Exhausted(clock)) return std::nullopt;  // abandoned during the pause
    if (event) return Noted(event, clock);
  }
  // Also reached when the script's wait yields no event.
  return Noted(visitor_.Wait(clock), clock);
}

}  // namespace web
