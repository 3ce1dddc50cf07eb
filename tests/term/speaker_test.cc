#include "term/speaker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/term/wav.h"

namespace term {
namespace {

using term_test::Burst;
using term_test::Bursts;

uint64_t NowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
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
  EXPECT_EQ(speaker.problem().rfind("did not open: ", 0), 0u) << speaker.problem();
}

TEST(HostSpeakerTest, ADeviceWhoseOpenBlocksGivesTheBellWithinTheBound) {
  // ALSA's file device on a FIFO that nobody reads: its open never returns.
  const std::string fifo = ::testing::TempDir() + "/speaker." + std::to_string(getpid()) + ".fifo";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  HostSpeaker::Options options;
  options.device = "file:FILE=" + fifo + ",FORMAT=raw";
  options.open_wait_us = 100'000;
  int bells = 0;
  options.bell = [&bells] { ++bells; };
  const uint64_t t0 = NowUs();
  {
    HostSpeaker speaker(options);
    speaker.Tone(NowUs(), 440);
    speaker.Tone(NowUs(), 0);
    speaker.Tone(NowUs(), 660);
    EXPECT_FALSE(speaker.has_device());
    EXPECT_EQ(speaker.problem(), "did not open within 100 ms");
    speaker.Finish(NowUs());
  }
  // The bound, not the device, decided how long it all took.
  EXPECT_LT(NowUs() - t0, 2'000'000u);
  EXPECT_EQ(bells, 2);
  unlink(fifo.c_str());
}

TEST(HostSpeakerTest, NothingOpensBeforeTheFirstTone) {
  // A device whose open would never return: a run that sounds nothing does
  // not try it, and ends at once with nothing to tell.
  const std::string fifo = ::testing::TempDir() + "/speaker." + std::to_string(getpid()) + ".idle";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  HostSpeaker::Options options;
  options.device = "file:FILE=" + fifo + ",FORMAT=raw";
  options.open_wait_us = 100'000;
  int bells = 0;
  options.bell = [&bells] { ++bells; };
  const uint64_t t0 = NowUs();
  {
    HostSpeaker speaker(options);
    speaker.Tone(NowUs(), 0);  // silence: nothing to open for
    speaker.Finish(NowUs());
    EXPECT_FALSE(speaker.has_device());
    EXPECT_EQ(speaker.problem(), "");
  }
  EXPECT_LT(NowUs() - t0, 50'000u);
  EXPECT_EQ(bells, 0);
  unlink(fifo.c_str());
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
