// The order program's entry.
#pragma once

#include "runtime/run_time.h"

namespace orderform {

void Main(runtime::RunTime& run_time);

}  // namespace orderform
