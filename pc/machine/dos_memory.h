// The memory DOS manages (functions 48h, 49h and 4Ah): the program's own
// block, which starts at its program segment prefix, and the blocks handed
// out above it, in paragraphs of 16 bytes, up to where DOS's memory ends.
#pragma once

#include <array>
#include <cstdint>

namespace pc::machine {

class DosMemory {
 public:
  // What a call gives back: a DOS error code (0 for none) and its value, a
  // segment on success or the paragraphs there would be room for.
  struct Answer {
    uint16_t error = 0;
    uint16_t value = 0;
  };

  // Blocks are handed out from `first_free` (which a program's resize moves)
  // up to `end`; the program's own block starts at `program_segment`.
  DosMemory(uint16_t program_segment, uint16_t first_free, uint16_t end);

  // Function 48h: a new block of `paragraphs`; on failure, the largest one there is.
  Answer Allocate(uint16_t paragraphs);
  // Function 49h: frees the block at `segment`.
  Answer Free(uint16_t segment);
  // Function 4Ah: makes the program's own block `paragraphs` long; on
  // failure, the longest it could be. Only the program's block resizes.
  Answer Resize(uint16_t segment, uint16_t paragraphs);

 private:
  struct Block {
    uint16_t segment = 0;
    uint16_t paragraphs = 0;  // 0: the slot is free
  };

  uint16_t program_segment_;
  uint16_t next_free_;
  uint16_t end_;
  std::array<Block, 16> blocks_{};
};

}  // namespace pc::machine
