// The headless runner's command line.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/key_script.h"
#include "sim/scenario.h"

namespace apps {

// The most pcsim takes of each input it reads; past it the run is refused
// (exit 2) before the input is read any further.
struct InputLimits {
  size_t key_script_bytes = sim::kMaxKeyScriptBytes;  // all --keys and --keys-file together
  size_t snapshots = sim::kMaxSnapshots;              // {Snap} in the script
  size_t screen_bytes = 0x8000;                       // a --screen file: the text adapter's 32 KiB
};

struct PcsimOptions {
  bool help = false;
  bool version = false;
  std::string program;
  std::string exe_file;  // a DOS executable to run instead of a built-in program
  sim::Scenario scenario;
  bool path_given = false;
  std::string png_file;       // the final screen as a picture
  std::string png_snapshots;  // a folder for the pictures of {Snap}
  std::string apng_file;      // the run as an animated PNG
  int apng_scale = 1;         // ... its pixels this many times as large
  std::string cast_file;      // the run as an asciicast of the terminal's bytes
  std::string printer_pdf;    // what LPT1 received, as a PDF of the text printer's sheets
};

struct PcsimParse {
  bool ok = true;
  std::string error;  // what is wrong, for a message and exit code 2
  PcsimOptions options;
};

// Reads the options, and the key and screen files they name.
PcsimParse ParsePcsimOptions(const std::vector<std::string>& args, const InputLimits& limits = {});

std::string PcsimUsage(std::string_view name = "pcsim");

// What the help lists, for the documents' test: every option's name, and
// every exit status with its meaning (lines split by '\n').
std::vector<std::string_view> PcsimOptionNames();
struct PcsimExitStatus {
  int code;
  std::string_view meaning;
};
std::span<const PcsimExitStatus> PcsimExitStatuses();

}  // namespace apps
