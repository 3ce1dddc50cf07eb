// The page's sessions as key scripts: a link's script typed into the next
// run (at its recorded pace, or at once), then the visitor's own keys; and
// every event the PC received written down as it went, for the link that
// the page's "Share" gives. The visitor may take the keyboard over at any
// moment of the replay, in a pause of the script too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine/devices.h"
#include "sim/key_script.h"
#include "sim/key_script_writer.h"
#include "sim/scripted_devices.h"

namespace web {

// Pauses shorter than this are left out of a shared session, as of a
// recording on the terminal.
inline constexpr uint32_t kSessionMinPauseMs = 20;

// A link's script, read with pcsim's parser and limits (sim::kMaxKeyScriptBytes,
// sim::kMaxSnapshots). On a fault, `error` says what and where.
struct LinkScript {
  bool ok = false;
  std::vector<sim::ScriptStep> steps;
  size_t events = 0;  // the steps that are no pause
  std::string error;
};
LinkScript ReadLinkScript(std::string_view script, bool at_once);

// How a replay goes along on the page: it gives the page room to draw and
// to hear the visitor now and then, says how far it has come, and waits out
// the script's pauses in a way the visitor can cut short. Events are
// counted without the pauses.
class ReplayPace {
 public:
  virtual ~ReplayPace() = default;
  // After each of the script's events, `done` of `total`.
  virtual void Step(size_t done, size_t total) = 0;
  // The script's next event is `us` away: waits up to that long of the
  // host's time, less when the visitor takes over meanwhile.
  virtual void Pause(uint64_t us, size_t done, size_t total) = 0;
  // The replay is over: played to its end, or taken over after `done`.
  virtual void Ended(size_t done, size_t total, bool taken_over) = 0;
};

class SessionInput final : public pc::machine::InputSource {
 public:
  // `script` goes first, then `visitor`'s input (which stays queued
  // meanwhile); `pace`, when given, follows the replay.
  SessionInput(pc::machine::InputSource& visitor, std::vector<sim::ScriptStep> script,
               uint64_t start_us, ReplayPace* pace = nullptr);

  std::optional<pc::machine::InputEvent> Poll(pc::machine::Clock& clock) override;
  std::optional<pc::machine::InputEvent> Wait(pc::machine::Clock& clock) override;
  bool Exhausted(pc::machine::Clock& clock) override { return visitor_.Exhausted(clock); }

  // The visitor takes the keyboard: the rest of the script is dropped at
  // the program's next look for input.
  void TakeOver() { taken_over_ = true; }
  bool replaying() const { return total_ > 0 && !replay_over_; }

  // The session so far, as a script; `complete` false once it passed what
  // a script may hold (and it stopped growing).
  const std::string& text() const { return text_; }
  bool complete() const { return complete_; }

 private:
  // Whether the script still types; tells the pace once it is over.
  bool Replaying(pc::machine::Clock& clock);
  // Takes the script's next event if it is due.
  std::optional<pc::machine::InputEvent> TakeScripted(pc::machine::Clock& clock);
  // Writes `event` down after `pause_us` of the session's time.
  std::optional<pc::machine::InputEvent> Noted(std::optional<pc::machine::InputEvent> event,
                                               uint64_t pause_us, pc::machine::Clock& clock);
  std::optional<pc::machine::InputEvent> NotedVisitor(std::optional<pc::machine::InputEvent> event,
                                                      pc::machine::Clock& clock);

  pc::machine::InputSource& visitor_;
  std::unique_ptr<sim::ScriptedInput> script_;  // while the replay goes on
  ReplayPace* pace_;
  size_t total_ = 0;  // the script's events
  size_t done_ = 0;
  bool taken_over_ = false;
  bool replay_over_ = false;
  // The session is written down on a time line of its own: a replayed
  // event after the script's own pause (none, replayed at once), the
  // visitor's after the real pause since the event before.
  uint64_t released_us_;  // when the last event came, on the clock
  uint64_t timeline_us_;
  sim::SessionScript written_;
  std::string text_;
  bool complete_ = true;
};

}  // namespace web
