// The headless runner's command line.
#pragma once

#include <string>
#include <vector>

#include "sim/scenario.h"

namespace apps {

struct PcsimOptions {
  bool help = false;
  std::string program;
  std::string exe_file;  // a DOS executable to run instead of a built-in program
  sim::Scenario scenario;
  bool path_given = false;
  std::string png_file;       // the final screen as a picture
  std::string png_snapshots;  // a folder for the pictures of {Snap}
};

struct PcsimParse {
  bool ok = true;
  std::string error;  // what is wrong, for a message and exit code 2
  PcsimOptions options;
};

PcsimParse ParsePcsimOptions(const std::vector<std::string>& args);

std::string PcsimUsage();

}  // namespace apps
