// CALC.COM: the calculator on a real PC.
#include "calc/calc_main.h"
#include "dos/com_main.h"

// crt0.S calls this with the heap's bounds.
extern "C" [[noreturn]] void ComMain(std::byte* heap_begin, std::byte* heap_end) {
  dos::RunCom(&calc::Main, heap_begin, heap_end);
}
