// The page's sessions as key scripts: a link's ?keys= script typed into the
// next run (at its recorded pace, or at once), then the visitor's own keys;
// and every event the PC received written down as it went, for the link
// that the page's "Share" gives.
#pragma once

#include <cstddef>
#include <cstdint>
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
  std::string error;
};
LinkScript ReadLinkScript(std::string_view script, bool at_once);

class SessionInput final : public pc::machine::InputSource {
 public:
  // `script` goes first, then `visitor`'s input (which stays queued meanwhile).
  SessionInput(pc::machine::InputSource& visitor, std::vector<sim::ScriptStep> script,
               uint64_t start_us)
      : visitor_(visitor), script_(std::move(script)), written_(kSessionMinPauseMs, start_us) {}

  std::optional<pc::machine::InputEvent> Poll(pc::machine::Clock& clock) override;
  std::optional<pc::machine::InputEvent> Wait(pc::machine::Clock& clock) override;
  bool Exhausted(pc::machine::Clock& clock) override { return visitor_.Exhausted(clock); }

  // The session so far, as a script; `complete` false once it passed what
  // a script may hold (and it stopped growing).
  const std::string& text() const { return text_; }
  bool complete() const { return complete_; }

 private:
  std::optional<pc::machine::InputEvent> Noted(std::optional<pc::machine::InputEvent> event,
                                               pc::machine::Clock& clock);

  pc::machine::InputSource& visitor_;
  sim::ScriptedInput script_;
  sim::SessionScript written_;
  std::string text_;
  bool complete_ = true;
};

}  // namespace web
