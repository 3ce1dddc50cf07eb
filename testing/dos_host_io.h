// What the tests' DOS host programs (QHOST.COM, POPHOST.COM) share: file
// names from the command line, whole files read and written, a text mode
// with its rows, and a program run with DOS function 4Bh. Everything that
// DOS reads or writes lies in the program's own segment.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "dos/real_mode_bus.h"
#include "runtime/run_time.h"

namespace testing_dos {

using FileName = std::array<char, 80>;  // ASCIIZ

// Parameter `index` as a file name; false when it is missing or too long.
bool ParamName(runtime::RunTime& run_time, int index, FileName& name);

// The file into `buffer`; the bytes read, 0 when it cannot be read.
uint16_t ReadWholeFile(runtime::RunTime& run_time, const FileName& name, std::span<uint8_t> buffer);

struct FilePiece {
  pc::FarAddr at;
  uint16_t bytes = 0;
};
// A new file of the pieces, in order; whether every byte was written.
bool WriteWholeFile(runtime::RunTime& run_time, const FileName& name,
                    std::span<const FilePiece> pieces);

// The far address of a byte of the program's own.
pc::FarAddr Near(runtime::RunTime& run_time, const void* p);

// Sets the video mode; a colour text mode of 43 or 50 rows gets the EGA's
// or VGA's scan lines and the 8 x 8 font.
void SetMode(pc::Bus& bus, uint8_t mode, uint8_t rows);
// The rows of the screen as the BIOS keeps them (25 before the EGA).
uint8_t ScreenRows(pc::Bus& bus);

// Runs the program named `path` (ASCIIZ) with the command tail `tail`
// (its length byte, then the text); DOS's error code, or 0.
uint16_t RunChild(runtime::RunTime& run_time, const char* path, const uint8_t* tail);

}  // namespace testing_dos
