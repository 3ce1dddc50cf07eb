/*
 * Keeps a fixed table of the built-in programs and looks entries up by exact, case-sensitive name.
 */
#include "apps/programs.h"

#include <array>

#include "calc/calc_main.h"
#include "orderform/orderform_main.h"

namespace apps {
namespace {

constexpr std::array<Program, 2> kPrograms = {{
    {"calc", &calc::Main, "C:\\QUILLA\\CALC.EXE"},
    {"orderform", &orderform::Main, "C:\\QUILLA\\ORDERFRM.EXE"},
}};

}  // namespace

std::span<const Program> Programs() {
  return kPrograms;
}

const Program* FindProgram(std::string_view name) {
  for (const Program& p : kPrograms) {
    // The table is static, so the pointer stays valid after the return.
    if (p.name == name) return &p;
  }
  return nullptr;
}

}  // namespace apps
