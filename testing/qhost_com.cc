// QHOST.COM: the tests' host program, which starts CALC.COM or ORDERFRM.COM
// on a real DOS (DOSBox) over a screen of its own.
#include "dos/com_main.h"
#include "testing/host_program.h"

// crt0.S calls this with the heap's bounds.
extern "C" [[noreturn]] void ComMain(std::byte* heap_begin, std::byte* heap_end) {
  dos::RunCom(&qhost::Main, heap_begin, heap_end);
}
