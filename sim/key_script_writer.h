// The key-script language written: the notation of each input event, so that
// a session recorded elsewhere (a terminal, the web page) replays as a
// script; and the comments at a script's head, where a recording keeps the
// settings it was made with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine/devices.h"

namespace sim {

// The script text of one event, which ParseKeyScript reads back as exactly
// that event: a character for a key that types it, {Name} for a named key,
// {Key:HHHH} for any other key word, {Mouse:DX,DY} for a move of more than
// one cell (a move is cut into steps of at most 127 cells each way).
std::string EventText(const pc::machine::InputEvent& event);

// {Wait:MS}.
std::string PauseText(uint32_t ms);

// A comment: {#text}, its braces doubled, line breaks as blanks.
std::string CommentText(std::string_view text);

// The comments before a script's first step (line breaks between them
// allowed), their text with doubled braces made single. A comment that
// does not close ends the list; the parser reports it.
std::vector<std::string> LeadingComments(std::string_view script);

// A session written as a script while it goes on: each event the PC
// receives, after the pause since the one before (rounded to whole
// milliseconds) when that is at least `min_pause_ms`; a line ends after
// Enter and once it is long, for a person reading it.
class SessionScript {
 public:
  SessionScript(uint32_t min_pause_ms, uint64_t start_us)
      : min_pause_ms_(min_pause_ms), last_us_(start_us) {}
  // The text for `event`, received at `now_us`.
  std::string Next(const pc::machine::InputEvent& event, uint64_t now_us);

 private:
  uint32_t min_pause_ms_;
  uint64_t last_us_;
  size_t line_length_ = 0;
};

}  // namespace sim
