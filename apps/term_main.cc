// calc and orderform on a real terminal: one source, built once for each
// program; QUILLA_PROGRAM names the program it runs.
#include <cstdio>

#include "apps/programs.h"
#include "term/front_end.h"

#ifndef QUILLA_PROGRAM
#error "QUILLA_PROGRAM must name the program"
#endif

int main(int argc, char** argv) {
  const apps::Program* program = apps::FindProgram(QUILLA_PROGRAM);
  if (program == nullptr) {
    std::fprintf(stderr, "%s: not built in\n", QUILLA_PROGRAM);
    return 2;
  }
  term::FrontEndProgram entry;
  entry.name = program->name;
  entry.main = program->main;
  entry.dos_path = program->default_path;
  entry.reports_printer = entry.name == "orderform";
  return term::RunOnTerminal(entry, argc, argv);
}
