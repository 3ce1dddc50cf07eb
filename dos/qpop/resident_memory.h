// The resident copy's scratch memory, which lies over the installing part
// of the program (qpop.ld): the pop-up's stack, the calculator's heap and
// the interrupted screen's cells. Nothing in it is needed before the
// program stays resident, and nothing before that may be left in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qpop {

std::span<uint8_t> PopUpStack();
std::span<std::byte> CalculatorHeap();  // a saved screen of 50 rows at most
std::span<uint8_t> SavedCells();        // as many

// Fills the pop-up's stack with kUnusedStack (over the installing part's
// code, which ends here), has interrupts from other stacks move to its top
// and stays resident with `paragraphs` from the PSP on (DOS function 31h,
// exit code 0).
[[noreturn]] void StayResident(uint16_t paragraphs);

}  // namespace qpop
