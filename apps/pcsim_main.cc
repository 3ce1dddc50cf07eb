// pcsim: runs one of our programs on the simulated PC with scripted devices
// and prints what happened as JSON.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/pcsim_options.h"
#include "apps/pcsim_pictures.h"
#include "apps/programs.h"
#include "picture/code_page_font.h"
#include "sim/report.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  apps::PcsimParse parse = apps::ParsePcsimOptions(args);
  if (!parse.ok) {
    std::fprintf(stderr, "pcsim: %s\n(pcsim --help tells more)\n", parse.error.c_str());
    return 2;
  }
  apps::PcsimOptions& options = parse.options;
  if (options.help) {
    std::fputs(apps::PcsimUsage().c_str(), stdout);
    return 0;
  }
  const apps::Program* program = apps::FindProgram(options.program);
  if (program == nullptr) {
    std::string known;
    for (const apps::Program& p : apps::Programs()) known += " " + std::string(p.name);
    std::fprintf(stderr, "pcsim: unknown program '%s'; the known ones are:%s\n",
                 options.program.c_str(), known.c_str());
    return 2;
  }
  if (!options.path_given)
    options.scenario.machine.program_path = std::string(program->default_path);
  // The font is read before the run so that a missing one costs no run.
  picture::FontLoad font;
  const bool pictures = !options.png_file.empty() || !options.png_snapshots.empty();
  if (pictures) {
    font = picture::LoadVgaFont();
    if (!font.ok) {
      std::fprintf(stderr, "pcsim: %s\n", font.error.c_str());
      return 1;
    }
  }
  const sim::Outcome outcome = sim::RunScenario(program->main, options.scenario);
  std::fputs(sim::OutcomeJson(options.program, outcome).c_str(), stdout);
  std::string error;
  if (pictures &&
      !apps::WritePictures(outcome, font.font, options.png_file, options.png_snapshots, error)) {
    std::fprintf(stderr, "pcsim: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
