/*
 * Checks a heap that hands out blocks of a caller's byte arena: exact capacity, first-fit reuse of
 * gaps, ignored bad releases and a bounded number of blocks.
 */
#include "runtime/heap.h"

#include <gtest/gtest.h>

#include <vector>

namespace runtime {
namespace {

TEST(Heap, TheArenaIsExactlyTheFreeSize) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{3999}, size_t{4000}, size_t{65536}}) {
    std::vector<std::byte> arena(size);
    Heap heap(arena);
    EXPECT_EQ(heap.FreeBytes(), size);
    EXPECT_EQ(heap.LargestFree(), size);
    EXPECT_EQ(heap.Allocate(size + 1), nullptr);
    if (size > 0) {
      EXPECT_EQ(heap.Allocate(size), arena.data());
      EXPECT_EQ(heap.FreeBytes(), 0u);
    }
  }
}

TEST(Heap, ReleasedBlocksAreReusedFirstFit) {
  std::vector<std::byte> arena(100);
  Heap heap(arena);
  std::byte* a = heap.Allocate(30);
  std::byte* b = heap.Allocate(30);
  std::byte* c = heap.Allocate(30);
  ASSERT_NE(c, nullptr);
  // Three blocks of 30 leave 10 of the 100 bytes at the end.
  EXPECT_EQ(heap.LargestFree(), 10u);
  heap.Release(b, 30);
  EXPECT_EQ(heap.LargestFree(), 30u);
  // The gap at b comes before the free end, so the 20 bytes are taken from its start.
  EXPECT_EQ(heap.Allocate(20), b);
  EXPECT_EQ(heap.Allocate(15), nullptr);  // 10 left in the gap and 10 at the end
  EXPECT_EQ(heap.FreeBytes(), 20u);
  heap.Release(a, 30);
  heap.Release(c, 30);
  // Only the 20-byte block is still held: 100 - 20 = 80.
  EXPECT_EQ(heap.FreeBytes(), 80u);
}

TEST(Heap, AMismatchedReleaseChangesNothing) {
  std::vector<std::byte> arena(64);
  Heap heap(arena);
  std::byte* a = heap.Allocate(16);
  heap.Release(a, 15);
  heap.Release(a + 1, 16);
  heap.Release(nullptr, 0);
  // The 16-byte block survives a wrong size, a wrong address and a null release: 64 - 16 = 48.
  EXPECT_EQ(heap.FreeBytes(), 48u);
  EXPECT_EQ(heap.Allocate(0), nullptr);
}

TEST(Heap, TheBlockTableHasALimit) {
  std::vector<std::byte> arena(1000);
  Heap heap(arena);
  for (size_t i = 0; i < Heap::kMaxBlocks; ++i) ASSERT_NE(heap.Allocate(1), nullptr);
  EXPECT_EQ(heap.Allocate(1), nullptr);
  EXPECT_EQ(heap.LargestFree(), 0u);
}

}  // namespace
}  // namespace runtime
