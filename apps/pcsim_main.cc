// pcsim: runs one of our programs on the simulated PC with scripted devices
// and prints what happened as JSON.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/pcsim_options.h"
#include "apps/programs.h"
#include "emu/com_runner.h"
#include "emu/com_scenario.h"
#include "sim/report.h"

namespace {

// A DOS executable on the emulated CPU; its name in the report is the file's.
int RunExecutable(apps::PcsimOptions& options) {
  const auto image = emu::ReadImage(options.exe_file);
  if (!image) {
    std::fprintf(stderr, "pcsim: cannot read the executable %s\n", options.exe_file.c_str());
    return 2;
  }
  const size_t slash = options.exe_file.find_last_of('/');
  std::string name = options.exe_file.substr(slash == std::string::npos ? 0 : slash + 1);
  if (!options.path_given) {
    std::string path = "C:\\";
    for (char c : name)
      path.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    options.scenario.machine.program_path = path;
  }
  try {
    const sim::Outcome outcome = emu::RunComScenario(*image, options.scenario);
    std::fputs(sim::OutcomeJson(name, outcome).c_str(), stdout);
  } catch (const emu::ProgramFault& fault) {
    std::fprintf(stderr, "pcsim: %s: %s\n", name.c_str(), fault.what());
    return 3;
  }
  return 0;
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
  if (!options.exe_file.empty()) return RunExecutable(options);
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
  const sim::Outcome outcome = sim::RunScenario(program->main, options.scenario);
  std::fputs(sim::OutcomeJson(options.program, outcome).c_str(), stdout);
  return 0;
}
