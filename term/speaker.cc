/*
 * Plays timed tone changes as a square wave through ALSA on a worker thread, or rings the bell
 * callback when the device did not open. Tone and Finish queue changes under mutex_; Run takes
 * them in batches and renders the samples between them. Times must be microseconds on the steady
 * clock's scale, because Run compares them with SteadyNowUs. The device handle and the rendering
 * position belong to the worker, which uses them without the lock. Finish ends the thread, so a
 * Tone after it is not played.
 */
#include "term/speaker.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>

namespace term {
namespace {

constexpr uint64_t kLeadUs = 60'000;          // silence ahead of a stream, against underruns
constexpr uint64_t kSafetyUs = 5'000;         // render this far behind now: changes in flight
constexpr uint64_t kIdleCloseUs = 1'000'000;  // silence this long ends the stream
constexpr int16_t kAmplitude = 8000;

// ALSA prints its complaints to stderr, which is the program's screen.
void SilentAlsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                const char* /*fmt*/, ...) {}

uint64_t SteadyNowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

HostSpeaker::HostSpeaker(Options options) : options_(std::move(options)) {
  if (!options_.enabled) {
    state_ = DeviceState::kFailed;
    return;
  }
  // Started in the body, when the members declared after worker_ are initialised too; Run reads
  // them.
  worker_ = std::thread([this] {
    const bool opened = OpenDevice();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_ = opened ? DeviceState::kOpen : DeviceState::kFailed;
    }
    wake_.notify_all();
    if (opened) Run();
  });
}

HostSpeaker::~HostSpeaker() {
  Finish(0);
}

bool HostSpeaker::OpenDevice() {
  snd_lib_error_set_handler(SilentAlsa);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, options_.device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                         options_.rate_hz, 1, 100'000) < 0) {
    snd_pcm_close(pcm);
    return false;
  }
  pcm_ = pcm;
  return true;
}

bool HostSpeaker::has_device() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return state_ != DeviceState::kOpening; });
  return state_ == DeviceState::kOpen;
}

// Changes must come in time order: Render does not go back before rendered_us_. The bell is called
// with the lock released.
void HostSpeaker::Tone(uint64_t at_us, uint32_t freq_hz) {
  if (!options_.enabled) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Only a tone in the first moments of the run can find the device still opening.
    wake_.wait(lock, [this] { return state_ != DeviceState::kOpening; });
    if (state_ == DeviceState::kOpen) {
      changes_.push_back(Change{at_us, freq_hz, false});
      lock.unlock();
      wake_.notify_all();
      return;
    }
  }
  if (freq_hz != 0 && options_.bell) options_.bell();
}

// The first call joins the thread, so a later one, such as the destructor's, returns at once. With
// time 0 nothing further is rendered for the finish itself. If the open failed, the queued change
// is left unread and the join still succeeds.
void HostSpeaker::Finish(uint64_t at_us) {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    changes_.push_back(Change{at_us, 0, true});
    finishing_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void HostSpeaker::WriteSamples(uint64_t count) {
  auto* pcm = static_cast<snd_pcm_t*>(pcm_);
  std::array<int16_t, 1024> buffer{};
  const double step = static_cast<double>(freq_hz_) / options_.rate_hz;
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
    for (size_t i = 0; i < n; ++i) {
      if (freq_hz_ == 0) {
        buffer[i] = 0;
        continue;
      }
      // phase_ is the fraction of a cycle and carries over between calls, so a tone rendered in
      // pieces has no jumps. At 441 Hz and 44100 samples a second the step is 0.01: about 50
      // samples high, then 50 low.
      buffer[i] = phase_ < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
      phase_ += step;
      if (phase_ >= 1.0) phase_ -= 1.0;
    }
    size_t done = 0;
    int attempts = 0;
    // Four errors in one block, or a failed recovery, drop the rest of that block; count still
    // shrinks, so the loop ends.
    while (done < n && attempts < 4) {
      const snd_pcm_sframes_t written = snd_pcm_writei(pcm, buffer.data() + done, n - done);
      if (written < 0) {
        ++attempts;
        if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) break;
        continue;
      }
      done += static_cast<size_t>(written);
    }
    count -= n;
  }
}

void HostSpeaker::Render(uint64_t until_us) {
  if (!stream_open_ || until_us <= rendered_us_) return;
  // Counted from the stream's start, not from the last call, so rounding does not add up: 10,000
  // us at 44100 gives 441 samples.
  const uint64_t target =
      (until_us - stream_start_us_) * static_cast<uint64_t>(options_.rate_hz) / 1'000'000;
  if (target > samples_written_) {
    WriteSamples(target - samples_written_);
    samples_written_ = target;
  }
  rendered_us_ = until_us;
}

void HostSpeaker::CloseDevice(bool drain) {
  auto* pcm = static_cast<snd_pcm_t*>(pcm_);
  if (pcm == nullptr) return;
  if (drain) snd_pcm_drain(pcm);
  // A drained PCM must be prepared before it takes samples again; the handle itself stays open for
  // the next stream.
  snd_pcm_prepare(pcm);
  stream_open_ = false;
}

void HostSpeaker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  bool done = false;
  while (!done) {
    wake_.wait_for(lock, std::chrono::milliseconds(10),
                   [this] { return !changes_.empty() || finishing_; });
    std::deque<Change> batch;
    batch.swap(changes_);
    // ALSA writes can block, so they run without the lock and Tone can go on queueing.
    lock.unlock();
    for (const Change& c : batch) {
      if (stream_open_) {
        // The old frequency fills the time up to the change before the new one is set.
        Render(c.at_us);
      } else if (c.freq_hz != 0 && !c.finish) {
        // A new stream: a little silence first, then the tone at its time.
        stream_open_ = true;
        stream_start_us_ = c.at_us;
        rendered_us_ = c.at_us;
        samples_written_ = 0;
        phase_ = 0;
        const uint32_t keep = freq_hz_;
        freq_hz_ = 0;
        // At 44100 this is 2646 samples, left out of samples_written_, so the whole stream plays
        // that much later.
        WriteSamples(kLeadUs * options_.rate_hz / 1'000'000);
        freq_hz_ = keep;
      }
      freq_hz_ = c.freq_hz;
      if (c.freq_hz == 0) silent_since_us_ = c.at_us;
      if (c.finish) done = true;
    }
    if (done) break;
    if (stream_open_) {
      const uint64_t now = SteadyNowUs();
      if (freq_hz_ == 0 && now > silent_since_us_ + kIdleCloseUs) {
        Render(silent_since_us_);
        CloseDevice(true);
      } else if (now > kSafetyUs) {
        Render(now - kSafetyUs);
      }
    }
    lock.lock();
  }
  CloseDevice(true);
  snd_pcm_close(static_cast<snd_pcm_t*>(pcm_));
  pcm_ = nullptr;
}

}  // namespace term
