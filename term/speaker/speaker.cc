#include "term/speaker/speaker.h"

#include <alsa/asoundlib.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <deque>
#include <mutex>

#include "shared_library/shared_library.h"

namespace term {
namespace {

constexpr uint64_t kLeadUs = 60'000;          // silence ahead of a stream, against underruns
constexpr uint64_t kSafetyUs = 5'000;         // render this far behind now: changes in flight
constexpr uint64_t kIdleCloseUs = 1'000'000;  // silence this long ends the stream
constexpr auto kRenderEvery = std::chrono::milliseconds(10);
constexpr int16_t kAmplitude = 8000;
constexpr uint64_t kFailedEndUs = 100'000;  // a thread whose open failed is ending already

// ALSA prints its complaints to stderr, which is the program's screen.
void SilentAlsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                const char* /*fmt*/, ...) {}

// ALSA is loaded when the first tone starts: a run that sounds nothing
// (the calculator without an error beep) neither loads nor opens it.
struct Alsa {
  decltype(&snd_lib_error_set_handler) lib_error_set_handler = nullptr;
  decltype(&snd_pcm_open) pcm_open = nullptr;
  decltype(&snd_pcm_set_params) pcm_set_params = nullptr;
  decltype(&snd_pcm_close) pcm_close = nullptr;
  decltype(&snd_pcm_writei) pcm_writei = nullptr;
  decltype(&snd_pcm_recover) pcm_recover = nullptr;
  decltype(&snd_pcm_drain) pcm_drain = nullptr;
  decltype(&snd_pcm_prepare) pcm_prepare = nullptr;
  decltype(&snd_strerror) strerror = nullptr;

  // The library, once loaded; nullptr when it cannot be.
  static const Alsa* Get() {
    static const Alsa* const alsa = Load();
    return alsa;
  }

 private:
  static const Alsa* Load() {
    shared_library::SharedLibrary library("libasound.so.2", "ALSA", "libasound2");
    static Alsa a;
    library.Take(a.lib_error_set_handler, "snd_lib_error_set_handler");
    library.Take(a.pcm_open, "snd_pcm_open");
    library.Take(a.pcm_set_params, "snd_pcm_set_params");
    library.Take(a.pcm_close, "snd_pcm_close");
    library.Take(a.pcm_writei, "snd_pcm_writei");
    library.Take(a.pcm_recover, "snd_pcm_recover");
    library.Take(a.pcm_drain, "snd_pcm_drain");
    library.Take(a.pcm_prepare, "snd_pcm_prepare");
    library.Take(a.strerror, "snd_strerror");
    return library.ok() ? &a : nullptr;
  }
};

// Not an ALSA error number: the library itself could not be loaded.
constexpr int kNoLibrary = -100000;

uint64_t SteadyNowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

// Everything the worker thread touches. The speaker and the thread share it,
// so that a thread left stuck in the device at the end still finds it alive.
class HostSpeaker::Worker {
 public:
  enum class State { kOpening, kOpen, kFailed, kGaveUp };

  Worker(std::string device, unsigned rate_hz) : device_(std::move(device)), rate_hz_(rate_hz) {}

  // The thread's body: open the device, then play changes until the finish.
  void Main() {
    alsa_ = Alsa::Get();
    snd_pcm_t* pcm = nullptr;
    int error = kNoLibrary;
    if (alsa_ != nullptr) {
      alsa_->lib_error_set_handler(SilentAlsa);
      error = alsa_->pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    }
    if (error >= 0) {
      error = alsa_->pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                    rate_hz_, 1, 100'000);
      if (error < 0) alsa_->pcm_close(pcm);
    }
    bool late = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (error < 0) {
        error_ = error;
        if (state_ == State::kOpening) state_ = State::kFailed;
      } else if (state_ == State::kGaveUp) {
        late = true;  // the bell has taken over for this run
      } else {
        state_ = State::kOpen;
      }
    }
    changed_.notify_all();
    if (error >= 0 && !late) {
      pcm_ = pcm;
      Run();
      pcm_ = nullptr;
    }
    if (error >= 0) alsa_->pcm_close(pcm);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }

  // Waits until the device opened or failed, at most until `deadline_us`;
  // past it, a device still opening is given up for the rest of the run.
  State Settle(uint64_t deadline_us) {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t now = SteadyNowUs();
    if (state_ == State::kOpening && deadline_us > now) {
      changed_.wait_for(lock, std::chrono::microseconds(deadline_us - now),
                        [this] { return state_ != State::kOpening; });
    }
    if (state_ == State::kOpening) state_ = State::kGaveUp;
    return state_;
  }

  bool Push(uint64_t at_us, uint32_t freq_hz, bool finish) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (state_ != State::kOpen) return false;
      changes_.push_back(Change{at_us, freq_hz, finish});
    }
    changed_.notify_all();
    return true;
  }

  // Waits up to `wait_us` for the thread to end; false if it did not.
  bool AwaitDone(uint64_t wait_us) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::microseconds(wait_us),
                             [this] { return finished_; });
  }

  std::string Problem(uint64_t open_wait_us) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == State::kGaveUp || state_ == State::kOpening) {
      return "did not open within " + std::to_string(open_wait_us / 1000) + " ms";
    }
    if (error_ == kNoLibrary) return "did not open: the ALSA library libasound.so.2 is not there";
    if (error_ < 0) return std::string("did not open: ") + Alsa::Get()->strerror(error_);
    return {};
  }

 private:
  struct Change {
    uint64_t at_us = 0;
    uint32_t freq_hz = 0;
    bool finish = false;
  };

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    bool done = false;
    while (!done) {
      // While a stream plays it is rendered as time passes; otherwise the
      // thread sleeps until the next change.
      const auto ready = [this] { return !changes_.empty(); };
      if (stream_open_) {
        changed_.wait_for(lock, kRenderEvery, ready);
      } else {
        changed_.wait(lock, ready);
      }
      std::deque<Change> batch;
      batch.swap(changes_);
      lock.unlock();
      for (const Change& c : batch) {
        if (stream_open_) {
          Render(c.at_us);
        } else if (c.freq_hz != 0 && !c.finish) {
          // A new stream: a little silence first, then the tone at its time.
          stream_open_ = true;
          stream_start_us_ = c.at_us;
          rendered_us_ = c.at_us;
          samples_written_ = 0;
          phase_ = 0;
          freq_hz_ = 0;
          WriteSamples(kLeadUs * rate_hz_ / 1'000'000);
        }
        freq_hz_ = c.freq_hz;
        if (c.freq_hz == 0) silent_since_us_ = c.at_us;
        if (c.finish) done = true;
      }
      if (!done && stream_open_) {
        const uint64_t now = SteadyNowUs();
        if (freq_hz_ == 0 && now > silent_since_us_ + kIdleCloseUs) {
          Render(silent_since_us_);
          CloseStream();
        } else if (now > kSafetyUs) {
          Render(now - kSafetyUs);
        }
      }
      lock.lock();
    }
    lock.unlock();
    CloseStream();
  }

  void WriteSamples(uint64_t count) {
    std::array<int16_t, 1024> buffer{};
    const double step = static_cast<double>(freq_hz_) / rate_hz_;
    while (count > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
      for (size_t i = 0; i < n; ++i) {
        if (freq_hz_ == 0) {
          buffer[i] = 0;
          continue;
        }
        buffer[i] = phase_ < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
        phase_ += step;
        if (phase_ >= 1.0) phase_ -= 1.0;
      }
      size_t written_total = 0;
      int attempts = 0;
      while (written_total < n && attempts < 4) {
        const snd_pcm_sframes_t written =
            alsa_->pcm_writei(pcm_, buffer.data() + written_total, n - written_total);
        if (written < 0) {
          ++attempts;
          if (alsa_->pcm_recover(pcm_, static_cast<int>(written), 1) < 0) break;
          continue;
        }
        written_total += static_cast<size_t>(written);
      }
      count -= n;
    }
  }

  void Render(uint64_t until_us) {
    if (!stream_open_ || until_us <= rendered_us_) return;
    const uint64_t target =
        (until_us - stream_start_us_) * static_cast<uint64_t>(rate_hz_) / 1'000'000;
    if (target > samples_written_) {
      WriteSamples(target - samples_written_);
      samples_written_ = target;
    }
    rendered_us_ = until_us;
  }

  void CloseStream() {
    if (!stream_open_) return;
    alsa_->pcm_drain(pcm_);
    alsa_->pcm_prepare(pcm_);
    stream_open_ = false;
  }

  const std::string device_;
  const unsigned rate_hz_;

  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::kOpening;
  int error_ = 0;
  bool finished_ = false;  // the thread is about to end
  std::deque<Change> changes_;

  // The thread's own: the device and where the rendered audio has got to.
  const Alsa* alsa_ = nullptr;
  snd_pcm_t* pcm_ = nullptr;
  uint32_t freq_hz_ = 0;
  bool stream_open_ = false;
  uint64_t rendered_us_ = 0;      // machine time up to which samples exist
  uint64_t samples_written_ = 0;  // since the stream started
  uint64_t stream_start_us_ = 0;
  double phase_ = 0;
  uint64_t silent_since_us_ = 0;
};

HostSpeaker::HostSpeaker(Options options) : options_(std::move(options)) {}

void HostSpeaker::StartDevice() {
  worker_ = std::make_shared<Worker>(options_.device, options_.rate_hz);
  open_deadline_us_ = SteadyNowUs() + options_.open_wait_us;
  // The worker takes no signal: the handlers that give the terminal back
  // and stop or end the process run on the program's own thread.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  thread_ = std::thread([worker = worker_] { worker->Main(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (options_.thread_started) options_.thread_started();
}

HostSpeaker::~HostSpeaker() {
  Finish(0);
}

bool HostSpeaker::has_device() {
  return worker_ != nullptr && worker_->Settle(open_deadline_us_) == Worker::State::kOpen;
}

std::string HostSpeaker::problem() {
  return worker_ != nullptr ? worker_->Problem(options_.open_wait_us) : std::string();
}

void HostSpeaker::Tone(uint64_t at_us, uint32_t freq_hz) {
  if (!options_.enabled) return;
  if (worker_ == nullptr) {
    if (freq_hz == 0) return;  // silence before the first tone: nothing to open for
    StartDevice();
  }
  // Only the first tones can find the device still opening.
  worker_->Settle(open_deadline_us_);
  if (worker_->Push(at_us, freq_hz, false)) return;
  if (freq_hz != 0 && options_.bell) options_.bell();
}

void HostSpeaker::Finish(uint64_t at_us) {
  if (!thread_.joinable()) return;
  const Worker::State state = worker_->Settle(open_deadline_us_);
  uint64_t wait_us = 0;  // a device still opening may never return
  if (state == Worker::State::kOpen && worker_->Push(at_us, 0, true)) {
    wait_us = options_.finish_wait_us;
  } else if (state == Worker::State::kFailed) {
    wait_us = kFailedEndUs;
  }
  if (worker_->AwaitDone(wait_us)) {
    thread_.join();
  } else {
    thread_.detach();  // stuck in the device: the process's exit ends it
  }
}

}  // namespace term
