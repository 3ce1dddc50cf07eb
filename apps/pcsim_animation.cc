/*
 * Turns a run's timed screens into one animated PNG. Each screen is drawn with and without its
 * cursor, and its time, up to the start of the next screen, is cut at the blink's phase
 * boundaries. The encoder collects the pieces in order, and the file is written only once the
 * encoder has finished with bytes to show.
 */
#include "apps/pcsim_animation.h"

#include "files/whole_file.h"
#include "messages/printable.h"
#include "picture/png_writer.h"
#include "picture/render.h"

namespace apps {
namespace {

// The start of blink phase `k`, in microseconds from the run's start.
uint64_t PhaseStartUs(uint64_t k) {
  // Multiplying before dividing keeps the fraction: phase 10 starts at 1141454 us, where ten
  // rounded phases would give 1141450.
  return k * kCursorPhaseNs / 1000;
}

}  // namespace

uint64_t ScreenEndUs(const sim::Outcome& outcome, size_t index) {
  if (index + 1 < outcome.frames.size()) return outcome.frames[index + 1].at_us;
  return std::max(outcome.elapsed_us, outcome.frames[index].at_us) + kLastScreenHoldUs;
}

bool WriteAnimation(const sim::Outcome& outcome, const picture::CodePageFont& font,
                    const std::string& path, int scale, const picture::AnimationLimits& limits,
                    std::string& error) {
  picture::ApngEncoder encoder(limits);
  const auto fail = [&](const std::string& why) {
    error = "--apng " + messages::Name(path) + ": " + why;
    return false;
  };
  for (size_t i = 0; i < outcome.frames.size(); ++i) {
    const sim::Screen& screen = outcome.frames[i].screen;
    const uint64_t start = outcome.frames[i].at_us;
    const uint64_t end = ScreenEndUs(outcome, i);
    const picture::Picture on = picture::Scaled(picture::RenderScreen(screen, font), scale);
    sim::Screen hidden = screen;
    hidden.cursor_visible = false;
    const picture::Picture off = picture::Scaled(picture::RenderScreen(hidden, font), scale);
    if (on.pixels == off.pixels) {
      if (!encoder.Add(on, sim::ShownMs(end) - sim::ShownMs(start))) return fail(encoder.error());
      continue;
    }
    // The cursor's phases within the screen's time: on in even ones.
    uint64_t k = start * 1000 / kCursorPhaseNs;
    for (uint64_t from = start; from < end; ++k) {
      const uint64_t to = std::min(end, PhaseStartUs(k + 1));
      // Both ends are converted and then subtracted, so the pieces of a screen add up to its whole
      // time and rounding never builds up over many phases.
      if (!encoder.Add(k % 2 == 0 ? on : off, sim::ShownMs(to) - sim::ShownMs(from))) {
        return fail(encoder.error());
      }
      from = to;
    }
  }
  const std::vector<uint8_t> file = encoder.Finish();
  if (file.empty()) return fail(encoder.error());
  return files::WriteWhole(path, file, error);
}

}  // namespace apps
