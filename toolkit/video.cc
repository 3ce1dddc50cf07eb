// Cell access to text video memory, with the retrace wait of a plain
// colour adapter.
#include "pc/ports.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

constexpr uint8_t kDisplayEnableOff = 0x01;  // bit 0 of the colour status port
// A bound on each wait, so that an adapter that never reports a retrace
// cannot hang the program.
constexpr int kRetracePolls = 10000;

}  // namespace

void Toolkit::WaitForRetrace() {
  pc::Bus& bus = run_time_.bus();
  // Let a retrace already running pass, then catch the start of the next one,
  // so that the access falls inside it.
  for (int i = 0; i < kRetracePolls && (bus.In(pc::ports::kColourStatus) & kDisplayEnableOff) != 0;
       ++i) {
  }
  for (int i = 0; i < kRetracePolls && (bus.In(pc::ports::kColourStatus) & kDisplayEnableOff) == 0;
       ++i) {
  }
}

uint16_t Toolkit::ReadCell(int cell) {
  if (waits_for_retrace_) WaitForRetrace();
  return run_time_.bus().ReadWord(pc::FarAddr{video_segment_, static_cast<uint16_t>(cell * 2)});
}

void Toolkit::WriteCell(int cell, uint16_t value) {
  if (waits_for_retrace_) WaitForRetrace();
  run_time_.bus().WriteWord(pc::FarAddr{video_segment_, static_cast<uint16_t>(cell * 2)}, value);
}

void Toolkit::WriteChar(int cell, uint8_t ch) {
  if (waits_for_retrace_) WaitForRetrace();
  run_time_.bus().WriteByte(pc::FarAddr{video_segment_, static_cast<uint16_t>(cell * 2)}, ch);
}

}  // namespace toolkit
