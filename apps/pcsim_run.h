// The whole of pcsim behind its command line: the options, the run and its
// report, and every way it can fail, each with its exit code. The entry
// point and the fuzzer of the command line both go through here.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/pcsim_options.h"
#include "emu/com_runner.h"

namespace apps {

struct PcsimLimits {
  InputLimits input;
  emu::CpuLimits cpu;
  // The virtual time a run may spend waiting for the script's keys (the
  // fuzzer's runs must end soon); no bound by default, so that a recording
  // replays however long its pauses.
  uint64_t waiting_us = UINT64_MAX;
};

// Exit codes besides 0 (the program ran).
inline constexpr int kExitPictureFailed = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitProgramFault = 3;
inline constexpr int kExitInternalError = 70;  // a fault of pcsim's own, reported

// Runs pcsim on `args` (the command line after the program's name): the
// report goes to `out`, messages to `err`; returns the exit code. Nothing
// escapes: an exception that gets this far is reported on `err` as a fault
// of pcsim's own, with kExitInternalError. `name` is the name pcsim was
// started by ("quilla-pcsim" installed), which its usage and messages show.
int RunPcsim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const PcsimLimits& limits = {}, std::string_view name = "pcsim");

// The last resort: `body`'s exit code, or kExitInternalError with the
// report on `err` when it throws.
int ReportingFaults(std::ostream& err, const std::function<int()>& body,
                    std::string_view name = "pcsim");

// The report of a fault that nothing else handled, as it goes to stderr.
std::string InternalErrorReport(std::string_view what, std::string_view name = "pcsim");

}  // namespace apps
