// Reading back what the speaker played into an ALSA file device.
#pragma once

#include <string>
#include <vector>

#include "sim/scripted_devices.h"

namespace term_test {

struct Burst {
  double start_ms = 0;
  double duration_ms = 0;
  double freq_hz = 0;
};

// The tones in a mono 16-bit WAV file: runs of sound between silences, with
// their start from the file's beginning, length and frequency.
std::vector<Burst> Bursts(const std::string& path, int rate_hz);

// The tones of a run that sound (its silences left out).
std::vector<sim::Tone> Sounding(const std::vector<sim::Tone>& tones);

// The speaker played `tones` (sounding ones): a burst for each, of its pitch
// (to 2 %) and length (to 5 ms).
void ExpectBurstsAre(const std::vector<Burst>& bursts, const std::vector<sim::Tone>& tones);

}  // namespace term_test
