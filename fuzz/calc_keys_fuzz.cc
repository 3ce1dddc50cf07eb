// The calculator over any stream of BIOS key words, mouse moves and buttons,
// lock keys and Ctrl-Break, on hosts with and without a mouse, colour or
// monochrome, 25 to 50 rows, any cursor: every promise of calc_session.h
// holds on every run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "testing/calc_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const testlib::CalcHost host =
      testlib::HostFrom(data[0], data[1], static_cast<uint16_t>(data[2] << 8 | data[3]));
  const testlib::CalcSessionResult out = testlib::RunCalcSession(
      testlib::DecodeEvents(std::span<const uint8_t>(data + 4, size - 4)), host);
  if (!out.fault.empty()) {
    std::fprintf(stderr, "calc: %s\n", out.fault.c_str());
    std::abort();
  }
  return 0;
}
