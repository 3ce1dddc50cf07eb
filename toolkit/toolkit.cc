// Toolkit start-up and its delay.
#include "toolkit/toolkit.h"

#include "pc/bios.h"

namespace toolkit {

void Toolkit::Start() {
  pc::Bus& bus = run_time_.bus();
  // The run time paces its delays with the BIOS wait service, which the
  // system timer drives, so the delay needs no calibration loop of its own.
  const uint8_t mode = pc::bios::GetVideoMode(bus).mode;
  video_segment_ = pc::video::SegmentOfMode(mode);
  // Only a plain colour adapter (CGA) shows snow when its memory is touched
  // outside the retrace; EGA and VGA do not, nor does the monochrome adapter.
  waits_for_retrace_ = video_segment_ == pc::video::kColourSegment && !pc::bios::IsEgaOrBetter(bus);
  mouse_present_ = pc::bios::MouseReset(bus);
  for (Slot& slot : slots_) slot = Slot{};
  screen_rows_ = run_time_.screen_rows();
  error_ = kErrorNone;
}

void Toolkit::Delay(uint32_t delay_ms) {
  run_time_.Delay(delay_ms);
}

}  // namespace toolkit
