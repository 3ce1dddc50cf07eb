// pcsim's moving pictures of a run: every screen the program presented, from
// the moment it was first shown (sim::Outcome::frames), as an animated PNG
// (--apng) or as the asciicast of our terminal writer's bytes (--cast).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/apng_writer.h"
#include "picture/code_page_font.h"
#include "sim/scenario.h"

namespace apps {

// The most screens a run keeps for its animations.
inline constexpr size_t kMaxAnimationScreens = 10'000;
// How long the last screen stays after the run's end, before the animation
// starts again.
inline constexpr uint64_t kLastScreenHoldUs = 1'000'000;
// Half the VGA text cursor's blink: 8 of its 70.086 Hz frames on, 8 off.
inline constexpr uint64_t kCursorPhaseNs = 8'000'000'000'000ull / 70'086;

// When the screen `index` of the run stops showing: the next one's start, or
// the run's end and the hold.
uint64_t ScreenEndUs(const sim::Outcome& outcome, size_t index);

// Writes the APNG: each screen as pcsim --png draws it, `scale` times as
// large, for its time to the millisecond, the cursor blinking in phases
// counted from the run's start. False, with `error`, when a limit is passed
// or the file cannot be written.
bool WriteAnimation(const sim::Outcome& outcome, const picture::CodePageFont& font,
                    const std::string& path, int scale, const picture::AnimationLimits& limits,
                    std::string& error);

}  // namespace apps
