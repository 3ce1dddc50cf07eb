#include "orderform/orderform_main.h"

namespace orderform {

void Main(runtime::RunTime& run_time) {
  run_time.Start();
  run_time.Halt(0);
}

}  // namespace orderform
