#include "calc/calc_main.h"

namespace calc {

void Main(runtime::RunTime& run_time) {
  run_time.Start();
  run_time.Halt(0);
}

}  // namespace calc
