// The PC speaker on the host: a square wave through ALSA, each tone exactly
// as long as the program sounded it; the terminal bell when no sound device
// opens; nothing when sound is off. The device opens (and the ALSA library
// loads) when the first tone starts, not before.
//
// The device lives on a worker thread, and the program never waits for it
// longer than a bound: a device whose open blocks (a FIFO nobody reads, say)
// gets the bell instead, and at the end a worker that is stuck is left to
// the process's exit rather than waited for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
    // Told once the worker thread has started (the C library takes a signal
    // of the process's for itself at the first thread start).
    std::function<void()> thread_started;
    // How long after the first tone a tone may wait for the device to open.
    uint64_t open_wait_us = 250'000;
    // How long the end waits for the last tone to be played out.
    uint64_t finish_wait_us = 1'000'000;
  };
  explicit HostSpeaker(Options options);
  ~HostSpeaker() override;
  HostSpeaker(const HostSpeaker&) = delete;
  HostSpeaker& operator=(const HostSpeaker&) = delete;

  void Tone(uint64_t at_us, uint32_t freq_hz) override;
  // The run ended at `at_us`: the tone still sounding stops there, the
  // rest is played out and the device closed (within finish_wait_us).
  void Finish(uint64_t at_us);

  // Waits (within open_wait_us of the first tone) for the device to open or
  // fail, and tells which it did; false when no tone has sounded.
  bool has_device();
  // Why the device was not used, for a one-line report ("did not open:
  // No such file or directory"); empty when it opened or sound is off.
  std::string problem();

 private:
  class Worker;
  void StartDevice();
  Options options_;
  std::shared_ptr<Worker> worker_;  // shared with the thread, which may outlive us
  uint64_t open_deadline_us_ = 0;   // steady time
  std::thread thread_;
};

}  // namespace term
