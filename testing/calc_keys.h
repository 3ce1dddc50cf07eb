// The keys the calculator's key loop and its prompts react to, and a few
// they refuse, as key-script text: for random sessions and, by index, the
// fuzzers' event streams.
#pragma once

#include <array>
#include <string_view>

namespace testlib {

inline constexpr std::array<std::string_view, 36> kCalcKeys = {
    "0",    "1",      "2",       "3",      "4",    "5",    "6",    "7",       "8",
    "9",    ".",      "+",       "-",      "*",    "/",    "=",    "C",       "c",
    "M",    "m",      "D",       "d",      "R",    "r",    "x",    "{Enter}", "{F5}",
    "{Up}", "{Left}", "{Right}", "{Down}", "{F1}", "{F3}", "{F9}", "{Ins}",   "{F11}",
};

// Whether a key of the list opens one of the calculator's prompts from its key loop.
constexpr bool OpensMemoryPrompt(std::string_view key) {
  return key == "M" || key == "m";
}
constexpr bool OpensDecimalsPrompt(std::string_view key) {
  return key == "D" || key == "d";
}

}  // namespace testlib
