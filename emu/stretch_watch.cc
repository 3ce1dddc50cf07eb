#include "emu/stretch_watch.h"

#include <chrono>

#include "emu/unicorn_library.h"

namespace emu {
namespace {

// How often the watch looks; a stretch is stopped at most this much late.
constexpr std::chrono::milliseconds kLookEvery{100};

}  // namespace

StretchWatch::StretchWatch(uc_struct* uc, uint64_t limit_us)
    : uc_(uc), limit_us_(limit_us), thread_([this] { Watch(); }) {}

StretchWatch::~StretchWatch() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void StretchWatch::Begin() {
  std::lock_guard lock(mutex_);
  ++stretch_;
  running_ = true;
}

void StretchWatch::End() {
  std::lock_guard lock(mutex_);
  running_ = false;
}

void StretchWatch::Watch() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  uint64_t seen = 0;
  Clock::time_point seen_since = Clock::now();
  while (!quit_) {
    wake_.wait_for(lock, kLookEvery);
    if (!running_ || stretch_ != seen) {
      seen = stretch_;
      seen_since = Clock::now();
      continue;
    }
    // The same stretch as at the last look. Stopping it under the lock
    // cannot hit the next one: End comes first.
    if (Clock::now() - seen_since >= std::chrono::microseconds(limit_us_)) {
      Unicorn().emu_stop(uc_);
      seen_since = Clock::now();
    }
  }
}

}  // namespace emu
