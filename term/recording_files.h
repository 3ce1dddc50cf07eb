// The files a recorded session goes to (QUILLA_RECORD): the key script, and
// beside it the host screen the PC started over. Both are checked before
// the terminal is taken, so that a place that cannot be written is refused
// with its reason before anything is drawn; neither is changed until the
// recording begins, when the program first looks for input, so that a
// start that records nothing (a refused one, the calculator without its
// switch) leaves an earlier recording as it was.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "files/whole_file.h"

namespace term {

class RecordingFiles {
 public:
  RecordingFiles() = default;
  ~RecordingFiles();
  RecordingFiles(RecordingFiles&& other) noexcept;
  RecordingFiles& operator=(RecordingFiles&& other) noexcept;
  RecordingFiles(const RecordingFiles&) = delete;
  RecordingFiles& operator=(const RecordingFiles&) = delete;

  // Opens `path` without emptying it (created when missing; a FIFO only
  // when it has a reader; a device as it is) and writes `screen` (the host
  // screen's cells) to a new file beside the file `path` really is, to go
  // in place as NAME.screen when the recording begins; a NAME.screen there
  // already must be a regular file that may be written, never a symbolic
  // link. A reader of a FIFO that takes nothing is waited for at most
  // `stall`. Nothing open, and `error` saying why ("cannot write PATH:
  // REASON"), when any of it cannot be; a file name with a line break is
  // refused too (the recording names its screen file on one line).
  static RecordingFiles Open(const std::string& path, std::span<const uint8_t> screen,
                             std::chrono::milliseconds stall, std::string& error);

  bool open() const { return keys_fd_ >= 0; }

  // While the program runs, a reader that takes nothing is waited for with
  // `waiter` (on the terminal, so that the quit key acts; poll() without
  // one), after `before_wait` (the screen shown).
  using Waiter = std::function<bool(int fd, short events, std::chrono::milliseconds timeout)>;
  void SetWaiter(Waiter waiter) { waiter_ = std::move(waiter); }
  void SetBeforeWait(std::function<void()> hook) { before_wait_ = std::move(hook); }

  // The recording begins: an earlier one is emptied and the screen file
  // put in place. False when the screen file could not be (the recording
  // then has none, and screen_problem() says why), or the file emptied
  // (nothing is recorded, and problem() says why).
  bool Begin();
  bool begun() const { return begun_; }
  // Appends the text of one event whole, or nothing of it: when the file
  // takes only part (a full disk, the file-size limit), it is cut back to
  // the events before, and nothing more is written (problem() says why).
  void WriteEvent(const std::string& text);
  // The screen file's name as the key script names it: its own name, in
  // the same folder.
  const std::string& screen_name() const { return screen_name_; }
  // Writes nothing more, for the reason given (told after the run).
  void Refuse(const std::string& why) {
    if (problem_.empty()) problem_ = why;
  }
  // Why a write failed, once one has; "" while all went well.
  const std::string& problem() const { return problem_; }
  // Why the screen file is not there, when Begin() could not put it in place.
  const std::string& screen_problem() const { return screen_problem_; }

 private:
  bool WaitToWrite(std::chrono::steady_clock::time_point deadline);
  void Close();

  int keys_fd_ = -1;
  bool keys_regular_ = false;  // a regular file: cut back to its whole events
  bool keys_created_ = false;  // made by this start: removed if nothing is recorded
  bool begun_ = false;
  uint64_t whole_bytes_ = 0;  // what the file holds of whole events
  std::chrono::milliseconds stall_{10'000};
  std::string path_;
  files::PendingFile screen_;
  std::string screen_name_;
  std::string problem_;
  std::string screen_problem_;
  Waiter waiter_;
  std::function<void()> before_wait_;
};

}  // namespace term
