// QPOP.COM: the calculator resident under DOS, popped up at a hot key over
// whatever program runs. This is its transient part: it reads the command
// line, finds a copy already resident (interrupt 2Fh), and installs itself
// (staying resident with interrupt 21h function 31h), removes that copy or
// tells how it is used. Exit codes below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qpop {

enum ExitCode : uint8_t {
  kExitDone = 0,             // installed, removed, or help told
  kExitAlreadyResident = 1,  // installing, found a resident copy
  kExitNotResident = 2,      // removing, found none
  kExitCannotRemove = 3,     // a vector was taken over by a program since
  kExitBadCommandLine = 4,   // an unknown option or hot key
  kExitCannotInstall = 5,    // DOS before 3.1, no multiplex number free
};

// crt0.S's heap: the memory past the program's own, where the room for the
// mouse driver's state begins.
[[noreturn]] void Main(std::byte* heap_begin, std::byte* heap_end);

}  // namespace qpop
