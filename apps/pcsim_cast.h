// pcsim --cast: the run as an asciicast v2 file (asciinema's format): the
// bytes our terminal display sends for each screen the program presented,
// on an 80 x 25 xterm-256color terminal in UTF-8, at the machine's time of
// that screen; the last event gives the terminal back, at the run's end.
#pragma once

#include <cstddef>
#include <string>

#include "sim/scenario.h"

namespace apps {

// The most a cast file may hold.
inline constexpr size_t kMaxCastBytes = 64 * 1024 * 1024;

// The cast's text; empty, with `error`, when the terminfo library (which
// fills in the built-in xterm-256color's strings) cannot be loaded or the
// cast would pass `max_bytes`.
std::string CastOf(const sim::Outcome& outcome, size_t max_bytes, std::string& error);

bool WriteCast(const sim::Outcome& outcome, const std::string& path, size_t max_bytes,
               std::string& error);

}  // namespace apps
