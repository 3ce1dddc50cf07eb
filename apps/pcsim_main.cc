// pcsim: runs one of our programs (or a DOS executable, on the emulated CPU)
// on the simulated PC with scripted devices and prints what happened as JSON.
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "apps/pcsim_options.h"
#include "apps/pcsim_pictures.h"
#include "apps/programs.h"
#include "emu/com_runner.h"
#include "emu/com_scenario.h"
#include "picture/code_page_font.h"
#include "sim/report.h"

namespace {

// What to run: a built-in program, or the image of a DOS executable.
struct Runnable {
  std::string name;  // in the report
  const apps::Program* program = nullptr;
  std::vector<uint8_t> image;
};

// Finds the program or reads the executable; nothing after a message.
std::optional<Runnable> Resolve(apps::PcsimOptions& options) {
  Runnable r;
  if (!options.exe_file.empty()) {
    const auto image = emu::ReadImage(options.exe_file);
    if (!image) {
      std::fprintf(stderr, "pcsim: cannot read the executable %s\n", options.exe_file.c_str());
      return std::nullopt;
    }
    r.image = *image;
    const size_t slash = options.exe_file.find_last_of('/');
    r.name = options.exe_file.substr(slash == std::string::npos ? 0 : slash + 1);
    if (!options.path_given) {
      std::string path = "C:\\";
      for (char c : r.name) {
        path.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
      }
      options.scenario.machine.program_path = path;
    }
    return r;
  }
  r.program = apps::FindProgram(options.program);
  if (r.program == nullptr) {
    std::string known;
    for (const apps::Program& p : apps::Programs()) {
      known += ' ';
      known += p.name;
    }
    std::fprintf(stderr, "pcsim: unknown program '%s'; the known ones are:%s\n",
                 options.program.c_str(), known.c_str());
    return std::nullopt;
  }
  r.name = options.program;
  if (!options.path_given) {
    options.scenario.machine.program_path = std::string(r.program->default_path);
  }
  return r;
}

}  // namespace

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
  const std::optional<Runnable> runnable = Resolve(options);
  if (!runnable) return 2;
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
  sim::Outcome outcome;
  if (runnable->program != nullptr) {
    outcome = sim::RunScenario(runnable->program->main, options.scenario);
  } else {
    try {
      outcome = emu::RunComScenario(runnable->image, options.scenario);
    } catch (const emu::ProgramFault& fault) {
      std::fprintf(stderr, "pcsim: %s: %s\n", runnable->name.c_str(), fault.what());
      return 3;
    }
  }
  std::fputs(sim::OutcomeJson(runnable->name, outcome).c_str(), stdout);
  std::string error;
  if (pictures &&
      !apps::WritePictures(outcome, font.font, options.png_file, options.png_snapshots, error)) {
    std::fprintf(stderr, "pcsim: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
