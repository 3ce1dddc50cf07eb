// QUILLA_RECORD: the session on the terminal written as a key script that
// pcsim replays. It stands between the terminal's input and the machine, so
// it writes exactly the events the PC received, when it received them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine/devices.h"
#include "sim/key_script.h"
#include "sim/key_script_writer.h"
#include "term/recording_files.h"

namespace apps {

// What the PC started with, for the recording's head.
struct RecordingStart {
  std::string program;  // "calc"
  std::string tail;     // the command tail as the program got it, without its first blank
  std::vector<uint8_t> screen;
  int cursor_col = 1;  // 1-based
  int cursor_row = 1;
  uint8_t keyboard_flags = 0;
  bool mouse = false;
  std::string program_path;
  pc::machine::Clock::Calendar calendar;
};

// The head: {#pcsim ...} comments with the settings pcsim needs to start
// the PC as it started here (the screen file named as `screen_name`; none,
// and a comment that says so, when it is empty).
std::string RecordingHead(const RecordingStart& start, const std::string& screen_name);

class SessionRecorder final : public pc::machine::InputSource {
 public:
  // The recording begins when the program first looks for input: the files
  // take their place and the head is written, then each event as it goes
  // to the machine, whole, after the pause before it when that is at least
  // `min_pause_ms` (rounded to whole milliseconds); nothing more once the
  // script would pass what pcsim takes of one (8 MiB).
  SessionRecorder(pc::machine::InputSource& input, term::RecordingFiles& files,
                  RecordingStart start, uint32_t min_pause_ms, uint64_t start_us,
                  size_t max_bytes = sim::kMaxKeyScriptBytes);

  std::optional<pc::machine::InputEvent> Poll(pc::machine::Clock& clock) override;
  std::optional<pc::machine::InputEvent> Wait(pc::machine::Clock& clock) override;
  bool Exhausted(pc::machine::Clock& clock) override { return input_.Exhausted(clock); }

 private:
  void Begin();
  void Write(const std::string& text);
  void Note(const pc::machine::InputEvent& event, uint64_t now_us);

  pc::machine::InputSource& input_;
  term::RecordingFiles& files_;
  RecordingStart start_;
  sim::SessionScript script_;
  size_t max_bytes_;  // what pcsim takes of a key script
  size_t written_ = 0;
};

}  // namespace apps
