// The program's heap: blocks by byte size from the memory the program was
// given. Its bookkeeping lives outside the arena, so an arena of n bytes has
// exactly n bytes free: a limit a test can set to the byte.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace runtime {

class Heap {
 public:
  explicit Heap(std::span<std::byte> arena) : arena_(arena) {}

  // A block of `bytes` bytes, or nullptr when no free run is long enough (or
  // the block table is full). A request for 0 bytes is refused the same way.
  std::byte* Allocate(size_t bytes);
  // Gives back a block from Allocate with the size it was asked for; anything
  // else is left alone.
  void Release(std::byte* block, size_t bytes);

  size_t FreeBytes() const;    // all free bytes together
  size_t LargestFree() const;  // the largest block Allocate can give now

  static constexpr size_t kMaxBlocks = 32;
  // The heap a run is given unless told otherwise: on a terminal, in the
  // headless runs and in the benchmarks alike.
  static constexpr size_t kStandardBytes = 65536;

 private:
  struct Block {
    size_t offset = 0;
    size_t bytes = 0;  // 0: the entry is unused
  };
  std::span<std::byte> arena_;
  std::array<Block, kMaxBlocks> blocks_{};  // in use, sorted by offset
  size_t count_ = 0;
};

}  // namespace runtime
