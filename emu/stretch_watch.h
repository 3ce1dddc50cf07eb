// Guards the emulated CPU against a program that loops without ever
// executing an `int`: one thread for the whole run watches each stretch of
// emulation and stops the CPU when one lasts too long. (Unicorn's own
// timeout starts and joins a thread on every call, which costs more than
// the short stretches between two interrupts take.)
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

struct uc_struct;

namespace emu {

class StretchWatch {
 public:
  StretchWatch(uc_struct* uc, uint64_t limit_us);
  StretchWatch(const StretchWatch&) = delete;
  StretchWatch& operator=(const StretchWatch&) = delete;
  ~StretchWatch();

  // Around each uc_emu_start.
  void Begin();
  void End();

 private:
  void Watch();

  uc_struct* uc_;
  uint64_t limit_us_;
  std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t stretch_ = 0;  // counts the stretches begun
  bool running_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace emu
