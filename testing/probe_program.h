// A small program that drives one area of the run time and the PC seam,
// chosen by its first parameter. It is built natively and as PROBE.COM, so
// that the two builds can be run side by side on the same scenarios.
#pragma once

#include "runtime/run_time.h"

namespace probe {

void Main(runtime::RunTime& run_time);

}  // namespace probe
