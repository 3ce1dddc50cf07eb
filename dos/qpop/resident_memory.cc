/*
 * Provides the pop-up's static buffers and performs the installer's last step, preparing the stack
 * before DOS keeps the program.
 */
#include "dos/qpop/resident_memory.h"

#include "dos/qpop/resident_host.h"
#include "dos/real_mode_bus.h"
#include "pc/video.h"

namespace qpop {
namespace {

constexpr size_t kStackBytes = 4096;
// A row is 80 cells of two bytes, character and attribute, hence 160.
constexpr size_t kCellBytes = pc::video::kMostRows * 160;

alignas(16) uint8_t g_stack[kStackBytes];
std::byte g_heap[kCellBytes];
uint8_t g_cells[kCellBytes];

}  // namespace

std::span<uint8_t> PopUpStack() {
  return g_stack;
}

std::span<std::byte> CalculatorHeap() {
  return g_heap;
}

std::span<uint8_t> SavedCells() {
  return g_cells;
}

void StayResident(uint16_t paragraphs) {
  for (uint8_t& byte : g_stack) byte = kUnusedStack;
  // The stack grows downward, so its top is one past the last byte.
  dos::RealModeBus::SetEntryStackTop(g_stack + kStackBytes);
  asm volatile("int $0x21" : : "a"(uint16_t{0x3100}), "d"(paragraphs) : "memory");
  __builtin_unreachable();
}

}  // namespace qpop
