#include "term/speaker/speaker.h"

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

// ALSA's file device on a FIFO that nobody reads: its open never returns.
// The speaker's options name it, wait 100 ms for it and count the bells.
class NeverOpeningDevice {
 public:
  explicit NeverOpeningDevice(const std::string& name)
      : fifo_(::testing::TempDir() + "/speaker." + std::to_string(getpid()) + "." + name) {
    unlink(fifo_.c_str());
    made_ = mkfifo(fifo_.c_str(), 0600) == 0;
  }
  ~NeverOpeningDevice() { unlink(fifo_.c_str()); }
  NeverOpeningDevice(const NeverOpeningDevice&) = delete;
  NeverOpeningDevice& operator=(const NeverOpeningDevice&) = delete;

  bool made() const { return made_; }
  HostSpeaker::Options Options(int& bells) const {
    HostSpeaker::Options options;
    options.device = "file:FILE=" + fifo_ + ",FORMAT=raw";
    options.open_wait_us = 100'000;
    options.bell = [&bells] { ++bells; };
    return options;
  }

 private:
  std::string fifo_;
  bool made_ = false;
};

TEST(HostSpeakerTest, ADeviceWhoseOpenBlocksGivesTheBellWithinTheBound) {
  const NeverOpeningDevice device("fifo");
  ASSERT_TRUE(device.made());
  int bells = 0;
  const HostSpeaker::Options options = device.Options(bells);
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
}

TEST(HostSpeakerTest, NothingOpensBeforeTheFirstTone) {
  // A run that sounds nothing does not try the device, and ends at once with
  // nothing to tell.
  const NeverOpeningDevice device("idle");
  ASSERT_TRUE(device.made());
  int bells = 0;
  const HostSpeaker::Options options = device.Options(bells);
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
