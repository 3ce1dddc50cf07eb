/*
 * Reads a recorded WAV file back as a list of bursts and compares them with the tones that were
 * asked for. Bursts cuts the samples at zeros and measures each run; Sounding drops the silent
 * tones, so that both lists can be matched one to one by ExpectBurstsAre.
 */
#include "tests/term/wav.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace term_test {

// The tones in a mono 16-bit WAV file: runs of sound between silences.
std::vector<Burst> Bursts(const std::string& path, int rate_hz) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  const std::string bytes = data.str();
  const size_t at = bytes.find("data");
  if (at == std::string::npos) return {};
  // The 8 bytes skipped are the tag and the chunk's 32-bit length; the length is not read, so the
  // samples run to the file's end.
  std::vector<int16_t> samples((bytes.size() - at - 8) / 2);
  std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
  std::vector<Burst> bursts;
  size_t i = 0;
  while (i < samples.size()) {
    if (samples[i] == 0) {
      ++i;
      continue;
    }
    const size_t begin = i;
    std::vector<size_t> rising;
    while (i < samples.size() && samples[i] != 0) {
      // A step from below to above zero marks a new period. A sample of exactly 0 would end the
      // burst.
      if (i > begin && samples[i - 1] < 0 && samples[i] > 0) rising.push_back(i);
      ++i;
    }
    Burst b;
    b.start_ms = 1000.0 * static_cast<double>(begin) / rate_hz;
    b.duration_ms = 1000.0 * static_cast<double>(i - begin) / rate_hz;
    if (rising.size() >= 2) {
      // N crossings span N - 1 periods: crossings at 10, 58 and 106 at 48000 Hz give 2 * 48000 /
      // 96 = 1000 Hz.
      b.freq_hz = static_cast<double>(rising.size() - 1) * rate_hz /
                  static_cast<double>(rising.back() - rising.front());
    }
    bursts.push_back(b);
  }
  return bursts;
}

std::vector<sim::Tone> Sounding(const std::vector<sim::Tone>& tones) {
  std::vector<sim::Tone> sounding;
  for (const sim::Tone& tone : tones) {
    if (tone.freq_hz != 0) sounding.push_back(tone);
  }
  return sounding;
}

void ExpectBurstsAre(const std::vector<Burst>& bursts, const std::vector<sim::Tone>& tones) {
  ASSERT_FALSE(tones.empty());
  ASSERT_EQ(bursts.size(), tones.size());
  for (size_t i = 0; i < tones.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(bursts[i].freq_hz, tones[i].freq_hz, tones[i].freq_hz * 0.02);
    EXPECT_NEAR(bursts[i].duration_ms, static_cast<double>(tones[i].duration_us) / 1000.0, 5.0);
  }
}

}  // namespace term_test
