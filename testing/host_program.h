// QHOST.COM: a host program for a real DOS (built for DOS only). It reads a
// scenario file, paints the screen and the cursor it gives, puts its keys
// into the BIOS keyboard buffer, runs the program it names with DOS function
// 4Bh, and writes the screen, the cursor and the program's exit code to a
// result file (testing/host_files.h):
//
//   QHOST SCENARIO.QHS RESULT.QHR
#pragma once

#include "runtime/run_time.h"

namespace qhost {

void Main(runtime::RunTime& run_time);

}  // namespace qhost
