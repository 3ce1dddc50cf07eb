// Reading back what the speaker played into an ALSA file device.
#pragma once

#include <string>
#include <vector>

namespace term_test {

struct Burst {
  double start_ms = 0;
  double duration_ms = 0;
  double freq_hz = 0;
};

// The tones in a mono 16-bit WAV file: runs of sound between silences, with
// their start from the file's beginning, length and frequency.
std::vector<Burst> Bursts(const std::string& path, int rate_hz);

}  // namespace term_test
