// ORDERFRM.COM: the order program on a real PC.
#include "dos/com_main.h"
#include "orderform/orderform_main.h"

// crt0.S calls this with the heap's bounds.
extern "C" [[noreturn]] void ComMain(std::byte* heap_begin, std::byte* heap_end) {
  dos::RunCom(&orderform::Main, heap_begin, heap_end);
}
