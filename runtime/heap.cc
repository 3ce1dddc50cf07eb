/*
 * Hands out pieces of a fixed arena, first fit, from a table of the blocks in use. Gaps are not
 * stored but worked out between neighbouring blocks, so a released block joins the free space
 * beside it without further work. This needs the first count_ entries to stay sorted by offset and
 * without holes, which Allocate and Release see to by shifting entries.
 */
#include "runtime/heap.h"

namespace runtime {

std::byte* Heap::Allocate(size_t bytes) {
  if (bytes == 0 || count_ == kMaxBlocks) return nullptr;
  // First fit: the gaps before, between and after the blocks in use.
  size_t start = 0;
  // The last pass, i == count_, looks at the space after the last block. With 10-byte blocks at 0
  // and 20, a request for 10 bytes fits at offset 10 and becomes entry 1, moving the block at 20
  // to entry 2.
  for (size_t i = 0; i <= count_; ++i) {
    const size_t end = i < count_ ? blocks_[i].offset : arena_.size();
    if (end - start >= bytes) {
      for (size_t j = count_; j > i; --j) blocks_[j] = blocks_[j - 1];
      blocks_[i] = Block{start, bytes};
      ++count_;
      return arena_.data() + start;
    }
    if (i < count_) start = blocks_[i].offset + blocks_[i].bytes;
  }
  return nullptr;
}

void Heap::Release(std::byte* block, size_t bytes) {
  for (size_t i = 0; i < count_; ++i) {
    if (arena_.data() + blocks_[i].offset == block && blocks_[i].bytes == bytes) {
      for (size_t j = i; j + 1 < count_; ++j) blocks_[j] = blocks_[j + 1];
      blocks_[--count_] = Block{};
      return;
    }
  }
}

size_t Heap::FreeBytes() const {
  size_t used = 0;
  for (size_t i = 0; i < count_; ++i) used += blocks_[i].bytes;
  return arena_.size() - used;
}

size_t Heap::LargestFree() const {
  // With the table full Allocate refuses every size, however many bytes are free.
  if (count_ == kMaxBlocks) return 0;
  size_t largest = 0;
  size_t start = 0;
  for (size_t i = 0; i <= count_; ++i) {
    const size_t end = i < count_ ? blocks_[i].offset : arena_.size();
    if (end - start > largest) largest = end - start;
    if (i < count_) start = blocks_[i].offset + blocks_[i].bytes;
  }
  return largest;
}

}  // namespace runtime
