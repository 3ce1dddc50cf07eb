/*
 * Carries queued keys into the machine and its screens, tones and printed bytes out to the page.
 * Present keeps a changed screen and signals the page, and Render turns the kept screen into
 * pixels. Waits and sleeps go through page calls, during which the key queue can fill.
 */
#include "web/page_devices.h"

#include <emscripten.h>

#include "pc/palette.h"
#include "picture/render.h"
#include "web/page_imports.h"

namespace web {

std::optional<pc::machine::InputEvent> PageInput::Poll(pc::machine::Clock& /*clock*/) {
  // Abandoning wins over keys still queued, which are then not delivered.
  if (abandoned_ || events_.empty()) return std::nullopt;
  const pc::machine::InputEvent event = events_.front();
  events_.pop_front();
  return event;
}

std::optional<pc::machine::InputEvent> PageInput::Wait(pc::machine::Clock& clock) {
  while (events_.empty() && !abandoned_) qa_wait_input();
  return Poll(clock);
}

bool PageInput::Exhausted(pc::machine::Clock& /*clock*/) {
  return abandoned_;
}

void PageDisplay::Present(const pc::machine::VideoView& view) {
  pc::machine::Screen screen = pc::machine::Screen::Of(view);
  // The flag lets the first screen through even if it equals the default-constructed one.
  if (presented_ && screen == screen_) return;
  screen_ = std::move(screen);
  presented_ = true;
  window_.Follow(screen_);
  qa_present();
}

const std::vector<uint8_t>& PageDisplay::Render(bool cursor_phase_on) {
  // A copy, because hiding the cursor in screen_ itself would upset the comparison in Present.
  pc::machine::Screen shown = screen_;
  shown.cursor_visible = shown.cursor_visible && cursor_phase_on;
  const picture::Picture picture = picture::RenderScreen(shown, font_);
  width_ = picture.width;
  height_ = picture.height;
  rgba_.resize(picture.pixels.size() * 4);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const pc::Rgb& rgb = pc::kTextPalette[picture.pixels[i] & 0x0F];
    rgba_[i * 4 + 0] = rgb.r;
    rgba_[i * 4 + 1] = rgb.g;
    rgba_[i * 4 + 2] = rgb.b;
    rgba_[i * 4 + 3] = 0xFF;
  }
  return rgba_;
}

void PageSpeaker::Tone(uint64_t at_us, uint32_t freq_hz) {
  // An earlier time counts as 0, as the unsigned difference would wrap; 2500 us after the start
  // gives 2.5 ms.
  const uint64_t since_start = at_us >= start_us_ ? at_us - start_us_ : 0;
  qa_tone(static_cast<double>(since_start) / 1000.0, static_cast<int>(freq_hz));
}

pc::machine::PrinterFault PagePrinter::Write(std::span<const uint8_t> bytes, size_t& accepted) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  accepted = bytes.size();
  return pc::machine::PrinterFault::kNone;
}

void PageClock::Idle(uint64_t us) {
  // SleepUs passes this flag on, so input can cut short an idle sleep but not a plain Sleep.
  host_.interruptible = true;
  real_.Idle(us);
  host_.interruptible = false;
}

uint64_t PageClock::BrowserHost::NowUs() {
  return static_cast<uint64_t>(emscripten_get_now() * 1000.0);
}

void PageClock::BrowserHost::SleepUs(uint64_t us) {
  qa_sleep(static_cast<double>(us) / 1000.0, interruptible ? 1 : 0);
}

}  // namespace web
