// The program segment prefix: the 256 bytes DOS puts in front of a program,
// at the fixed offsets programs and the machine read and write.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::psp {

inline constexpr uint16_t kExitCall = 0x00;     // INT 20h, two bytes
inline constexpr uint16_t kMemoryTop = 0x02;    // word: the segment where the program's memory ends
inline constexpr uint16_t kEnvironment = 0x2C;  // word: the segment of the environment
inline constexpr uint16_t kTailLength = 0x80;   // byte: how many bytes the command tail has
inline constexpr uint16_t kTail = 0x81;         // the command tail, ended by a CR when it has room
inline constexpr size_t kTailMax = 127;         // bytes of tail the prefix has room for
inline constexpr size_t kTypedTailMax = 126;    // what a command line can give, its CR after it
inline constexpr uint16_t kProgramStart = 0x100;  // where a .COM program's image begins

}  // namespace pc::psp
