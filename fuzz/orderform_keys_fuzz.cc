// The order program over any stream of key words, mouse events, lock keys
// and Ctrl-Break, with any printer fault after any number of bytes, no
// printer, any heap, colour, monochrome or graphics start modes and either
// program path: every promise of orderform_session.h holds on every run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "testing/orderform_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  testlib::OrderHost host;
  static constexpr sim::PrinterMode kModes[] = {
      sim::PrinterMode::kReady,    sim::PrinterMode::kAbsent, sim::PrinterMode::kOffline,
      sim::PrinterMode::kPaperOut, sim::PrinterMode::kFault,  sim::PrinterMode::kGeneralFailure,
  };
  host.printer = kModes[data[0] % 6];
  host.printer_fail_after = static_cast<size_t>(data[1] << 8 | data[2]) % 2048;
  static constexpr uint8_t kVideoModes[] = {3, 7, 2, 0x12};
  host.video_mode = kVideoModes[data[3] & 3];
  host.host_path = (data[3] & 4) != 0;
  // Now and then a heap around the prompt window's 528 bytes.
  if ((data[3] & 8) != 0) host.heap_bytes = static_cast<size_t>(data[3] >> 4) * 64;
  host.attr_under_cursor = data[4];
  const testlib::OrderSessionResult out = testlib::RunOrderSession(
      testlib::DecodeEvents(std::span<const uint8_t>(data + 5, size - 5)), host);
  if (!out.fault.empty()) {
    std::fprintf(stderr, "orderform: %s\n", out.fault.c_str());
    std::abort();
  }
  return 0;
}
