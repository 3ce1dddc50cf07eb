// The least a C++ program costs to start and end: the yardstick that
// bench/pcsim_start.sh holds pcsim's start against. It writes one line
// through the C++ streams, as pcsim writes its report.
#include <iostream>

int main() {
  std::cout << "{}\n";
  return 0;
}
