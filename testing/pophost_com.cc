// POPHOST.COM: the program the tests run under a resident QPOP.
#include "dos/com_main.h"
#include "testing/pop_host_program.h"

// crt0.S calls this with the heap's bounds.
extern "C" [[noreturn]] void ComMain(std::byte* heap_begin, std::byte* heap_end) {
  dos::RunCom(&pop_host::Main, heap_begin, heap_end);
}
