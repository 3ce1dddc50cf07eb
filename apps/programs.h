// The programs built into the runners, by name.
#pragma once

#include <span>
#include <string_view>

#include "sim/scenario.h"

namespace apps {

struct Program {
  std::string_view name;
  sim::ProgramMain main = nullptr;
  std::string_view default_path;  // parameter 0 when no path is given
};

std::span<const Program> Programs();
const Program* FindProgram(std::string_view name);

}  // namespace apps
