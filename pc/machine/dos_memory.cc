#include "pc/machine/dos_memory.h"

#include <algorithm>

#include "pc/dos.h"

namespace pc::machine {

DosMemory::DosMemory(uint16_t program_segment, uint16_t first_free, uint16_t end)
    : program_segment_(program_segment), next_free_(first_free), end_(end) {}

DosMemory::Answer DosMemory::Allocate(uint16_t paragraphs) {
  const uint32_t available = end_ > next_free_ ? end_ - next_free_ : 0;
  const auto slot = std::find_if(blocks_.begin(), blocks_.end(),
                                 [](const Block& b) { return b.paragraphs == 0; });
  if (paragraphs > available || slot == blocks_.end() || paragraphs == 0) {
    return Answer{dos::kInsufficientMemory, static_cast<uint16_t>(available)};
  }
  *slot = Block{next_free_, paragraphs};
  const uint16_t segment = next_free_;
  next_free_ = static_cast<uint16_t>(next_free_ + paragraphs);
  return Answer{0, segment};
}

DosMemory::Answer DosMemory::Free(uint16_t segment) {
  const auto block = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) {
    return b.paragraphs != 0 && b.segment == segment;
  });
  if (block == blocks_.end()) return Answer{dos::kInvalidMemoryBlock, 0};
  // Blocks are handed out upwards; the free space grows back when the top one goes.
  if (block->segment + block->paragraphs == next_free_) next_free_ = block->segment;
  *block = Block{};
  return Answer{};
}

DosMemory::Answer DosMemory::Resize(uint16_t segment, uint16_t paragraphs) {
  // The program's own block ends where the memory function 48h hands out
  // begins. A real-mode program resizes it at start-up (a .COM program owns
  // all memory until it does).
  if (segment != program_segment_) return Answer{dos::kInvalidMemoryBlock, 0};
  uint32_t limit = end_;
  bool blocks_out = false;
  for (const Block& b : blocks_) {
    if (b.paragraphs == 0) continue;
    blocks_out = true;
    if (b.segment < limit) limit = b.segment;
  }
  const uint32_t end = static_cast<uint32_t>(program_segment_) + paragraphs;
  if (end > limit) {
    return Answer{dos::kInsufficientMemory, static_cast<uint16_t>(limit - program_segment_)};
  }
  // The memory above the block is what 48h hands out from now on.
  if (!blocks_out) next_free_ = static_cast<uint16_t>(end);
  return Answer{};
}

}  // namespace pc::machine
