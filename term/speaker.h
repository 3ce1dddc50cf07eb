// The PC speaker on the host: a square wave through ALSA, each tone exactly
// as long as the program sounded it; the terminal bell when no sound device
// opens; nothing when sound is off.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "pc/machine/devices.h"

namespace term {

class HostSpeaker final : public pc::machine::Speaker {
 public:
  struct Options {
    bool enabled = true;
    std::string device = "default";  // an ALSA PCM name
    unsigned rate_hz = 44100;
    std::function<void()> bell;  // when no device opens
  };
  explicit HostSpeaker(Options options);
  ~HostSpeaker() override;
  HostSpeaker(const HostSpeaker&) = delete;
  HostSpeaker& operator=(const HostSpeaker&) = delete;

  void Tone(uint64_t at_us, uint32_t freq_hz) override;
  // The run ended at `at_us`: the tone still sounding stops there, the
  // rest is played out and the device closed.
  void Finish(uint64_t at_us);

  // Waits for the device to open (or fail) and tells which it did.
  bool has_device();

 private:
  enum class DeviceState { kOpening, kOpen, kFailed };
  struct Change {
    uint64_t at_us = 0;
    uint32_t freq_hz = 0;
    bool finish = false;
  };
  void Run();
  bool OpenDevice();
  void CloseDevice(bool drain);
  void Render(uint64_t until_us);
  void WriteSamples(uint64_t count);

  Options options_;
  void* pcm_ = nullptr;  // snd_pcm_t, owned by the worker
  DeviceState state_ = DeviceState::kOpening;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Change> changes_;
  bool finishing_ = false;
  std::thread worker_;

  // Worker state: where the rendered audio has got to.
  uint32_t freq_hz_ = 0;
  bool stream_open_ = false;
  uint64_t rendered_us_ = 0;      // machine time up to which samples exist
  uint64_t samples_written_ = 0;  // since the stream started
  uint64_t stream_start_us_ = 0;
  double phase_ = 0;
  uint64_t silent_since_us_ = 0;
};

}  // namespace term
