// The headless runner's account of a run, as one JSON object.
#pragma once

#include <string>

#include "sim/scenario.h"

namespace sim {

std::string ScreenJson(const Screen& screen);
std::string CursorJson(const Screen& screen);
std::string OutcomeJson(const std::string& program, const Outcome& outcome);
// Milliseconds from microseconds: whole when exact, else with three decimals.
std::string Milliseconds(uint64_t us);
// A JSON string literal for bytes taken as they are (UTF-8 passes through).
std::string JsonString(std::string_view text);

}  // namespace sim
