// The calculator program's entry.
#pragma once

#include "runtime/run_time.h"

namespace calc {

void Main(runtime::RunTime& run_time);

}  // namespace calc
