/*
 * Passes input events from a wrapped source to the machine and writes each one to a key script on
 * the way. Poll and Wait both start the recording if needed, ask the source, and hand an event to
 * Note, which has script_ turn it into text. The head and the events all go through Write, which
 * counts their bytes against one limit.
 */
#include "apps/session_recorder.h"

#include <cstdio>
#include <utility>

#include "sim/key_script_writer.h"

namespace apps {
namespace {

// Makes one line of the head: "--cursor" with "5,3" gives CommentText "pcsim --cursor 5,3". An
// empty value leaves the option alone, as for --mouse.
std::string Setting(std::string_view option, const std::string& value = {}) {
  std::string text = "pcsim ";
  text += option;
  if (!value.empty()) {
    text += ' ';
    text += value;
  }
  return sim::CommentText(text) + "\n";
}

}  // namespace

std::string RecordingHead(const RecordingStart& start, const std::string& screen_name) {
  std::string head = sim::CommentText("a session of " + start.program +
                                      " recorded on a terminal; replay it with pcsim "
                                      "--keys-file FILE") +
                     "\n";
  head += Setting("program", start.program);
  if (!start.tail.empty()) head += Setting("tail", start.tail);
  if (screen_name.empty()) {
    head += sim::CommentText(
                "the host screen could not be written beside this recording; the replay "
                "starts on a blank screen") +
            "\n";
  } else {
    head += Setting("--screen", screen_name);
  }
  head += Setting("--cursor",
                  std::to_string(start.cursor_col) + "," + std::to_string(start.cursor_row));
  // Two hex digits and the closing null fit, as the flags are one byte: 0x20 gives "20", 0xFF
  // gives "FF".
  char flags[4];
  std::snprintf(flags, sizeof flags, "%02X", start.keyboard_flags);
  head += Setting("--flags", flags);
  if (start.mouse) head += Setting("--mouse");
  if (!start.program_path.empty()) head += Setting("--path", start.program_path);
  const pc::machine::Clock::Calendar& c = start.calendar;
  // DOS dates run from 1980 to 2099; with a year outside them the head has no --clock line.
  if (c.year >= 1980 && c.year <= 2099) {
    char clock[24];
    std::snprintf(clock, sizeof clock, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    head += Setting("--clock", clock);
  }
  return head;
}

// input and files are kept as references, so both must outlive the recorder.
SessionRecorder::SessionRecorder(pc::machine::InputSource& input, term::RecordingFiles& files,
                                 RecordingStart start, uint32_t min_pause_ms, uint64_t start_us,
                                 size_t max_bytes)
    : input_(input),
      files_(files),
      start_(std::move(start)),
      script_(min_pause_ms, start_us),
      max_bytes_(max_bytes) {}

void SessionRecorder::Begin() {
  if (files_.begun()) return;
  // False means the screen file could not be made; the empty name then has RecordingHead write its
  // remark in place of --screen.
  const bool screen = files_.Begin();
  Write(RecordingHead(start_, screen ? files_.screen_name() : std::string()));
}

std::optional<pc::machine::InputEvent> SessionRecorder::Poll(pc::machine::Clock& clock) {
  Begin();
  std::optional<pc::machine::InputEvent> event = input_.Poll(clock);
  if (event) Note(*event, clock.NowUs());
  return event;
}

std::optional<pc::machine::InputEvent> SessionRecorder::Wait(pc::machine::Clock& clock) {
  Begin();
  std::optional<pc::machine::InputEvent> event = input_.Wait(clock);
  // The clock is read after Wait returns, so the time spent waiting counts towards the pause
  // before this event.
  if (event) Note(*event, clock.NowUs());
  return event;
}

void SessionRecorder::Write(const std::string& text) {
  // A recording stays one pcsim takes: past its limit for a key script it
  // ends, and the front end says so after the run.
  if (written_ + text.size() > max_bytes_) {
    files_.Refuse("the recording reached pcsim's limit of " + std::to_string(max_bytes_) +
                  " bytes for a key script; the keys after were not recorded");
    return;
  }
  written_ += text.size();
  files_.WriteEvent(text);
}

void SessionRecorder::Note(const pc::machine::InputEvent& event, uint64_t now_us) {
  Write(script_.Next(event, now_us));
}

}  // namespace apps
