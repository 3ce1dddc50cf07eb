#include "term/speaker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace term {
namespace {

uint64_t NowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

struct Burst {
  double start_ms = 0;
  double duration_ms = 0;
  double freq_hz = 0;
};

// The tones in a mono 16-bit WAV file: runs of sound between silences.
std::vector<Burst> Bursts(const std::string& path, int rate_hz) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  const std::string bytes = data.str();
  const size_t at = bytes.find("data");
  if (at == std::string::npos) return {};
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
      if (i > begin && samples[i - 1] < 0 && samples[i] > 0) rising.push_back(i);
      ++i;
    }
    Burst b;
    b.start_ms = 1000.0 * static_cast<double>(begin) / rate_hz;
    b.duration_ms = 1000.0 * static_cast<double>(i - begin) / rate_hz;
    if (rising.size() >= 2) {
      b.freq_hz = static_cast<double>(rising.size() - 1) * rate_hz /
                  static_cast<double>(rising.back() - rising.front());
    }
    bursts.push_back(b);
  }
  return bursts;
}

TEST(HostSpeakerTest, TonesInAWavFileHaveTheirFrequenciesAndDurations) {
  const std::string wav = ::testing::TempDir() + "/speaker." + std::to_string(getpid()) + ".wav";
  unlink(wav.c_str());
  constexpr int kRate = 44100;
  HostSpeaker::Options options;
  options.device = "file:FILE=" + wav + ",FORMAT=wav";
  options.rate_hz = kRate;
  int bells = 0;
  options.bell = [&bells] { ++bells; };
  {
    HostSpeaker speaker(options);
    const uint64_t t0 = NowUs();
    // The order form's kind of tune: three notes with gaps, the last cut
    // off by the end of the run.
    speaker.Tone(t0, 440);
    speaker.Tone(t0 + 200'000, 0);
    speaker.Tone(t0 + 300'000, 880);
    speaker.Tone(t0 + 350'000, 0);
    speaker.Tone(t0 + 400'000, 1000);
    usleep(250'000);  // part of it rendered while it sounds, as in a real run
    speaker.Finish(t0 + 520'000);
    EXPECT_TRUE(bells == 0);
  }
  const std::vector<Burst> bursts = Bursts(wav, kRate);
  ASSERT_EQ(bursts.size(), 3u);
  const Burst kExpected[3] = {{0, 200, 440}, {300, 50, 880}, {400, 120, 1000}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(bursts[i].duration_ms, kExpected[i].duration_ms, 5.0);
    EXPECT_NEAR(bursts[i].freq_hz, kExpected[i].freq_hz, kExpected[i].freq_hz * 0.02);
    EXPECT_NEAR(bursts[i].start_ms - bursts[0].start_ms, kExpected[i].start_ms, 5.0);
  }
  unlink(wav.c_str());
}

TEST(HostSpeakerTest, NoDeviceFallsBackToTheBell) {
  HostSpeaker::Options options;
  options.device = "no_such_alsa_device_at_all";
  int bells = 0;
  options.bell = [&bells] { ++bells; };
  HostSpeaker speaker(options);
  speaker.Tone(NowUs(), 440);
  speaker.Tone(NowUs(), 0);
  speaker.Tone(NowUs(), 660);
  speaker.Finish(NowUs());
  EXPECT_FALSE(speaker.has_device());
  EXPECT_EQ(bells, 2);
}

TEST(HostSpeakerTest, SoundOffMakesNoSoundAndNoBell) {
  HostSpeaker::Options options;
  options.enabled = false;
  options.device = "no_such_alsa_device_at_all";
  int bells = 0;
  options.bell = [&bells] { ++bells; };
  HostSpeaker speaker(options);
  speaker.Tone(NowUs(), 440);
  speaker.Finish(NowUs());
  EXPECT_EQ(bells, 0);
}

}  // namespace
}  // namespace term
