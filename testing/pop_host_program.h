// POPHOST.COM: the program the tests run under a resident QPOP on a real
// DOS (built for DOS only). With a scenario (testing/pop_host_files.h) it
// shows the screen the scenario gives, waits for keys as it says (the BIOS,
// DOS's buffered input, or as MS-DOS waits with its idle interrupt), types
// the scenario's keys into the keyboard buffer as they are asked for, keeps
// the screen each time a key is asked for, and writes what it got, what the
// screen shows after and what QPOP's record says:
//
//   POPHOST SCENARIO.PHS RESULT.PHR
//
// Its other uses look at the PC around QPOP:
//
//   POPHOST VECTORS FILE   the 256 interrupt vectors, 1,024 bytes
//   POPHOST MEMORY FILE    its own PSP (a word), then DOS's memory blocks:
//                          segment, owner, paragraphs (a word each) and
//                          the block's type ('M', 'Z')
//   POPHOST FONT FILE      the VGA's 8 x 16 font, 4,096 bytes
//   POPHOST HOOK16 PROGRAM ARGUMENTS
//                          runs PROGRAM with interrupt 16h hooked, as a
//                          program installed after QPOP would have it, and
//                          ends with PROGRAM's exit code
#pragma once

#include "runtime/run_time.h"

namespace pop_host {

void Main(runtime::RunTime& run_time);

}  // namespace pop_host
