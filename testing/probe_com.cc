// PROBE.COM: the conformance tests' probe program on a real PC.
#include "dos/com_main.h"
#include "testing/probe_program.h"

// crt0.S calls this with the heap's bounds.
extern "C" [[noreturn]] void ComMain(std::byte* heap_begin, std::byte* heap_end) {
  dos::RunCom(&probe::Main, heap_begin, heap_end);
}
