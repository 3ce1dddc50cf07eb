// QPOP.COM: the calculator popped up at a hot key over any DOS program.
#include <cstddef>

#include "dos/qpop/qpop_main.h"

// crt0.S calls this with the heap's bounds.
extern "C" [[noreturn]] void ComMain(std::byte* heap_begin, std::byte* heap_end) {
  qpop::Main(heap_begin, heap_end);
}
