// The files a recorded session goes to (QUILLA_RECORD): the key script, and
// beside it the host screen the PC started over. Both are opened before the
// terminal is taken, so that a place that cannot be written is refused with
// its reason before anything is drawn.
#pragma once

#include <string>

namespace term {

class RecordingFiles {
 public:
  RecordingFiles() = default;
  ~RecordingFiles();
  RecordingFiles(RecordingFiles&& other) noexcept;
  RecordingFiles& operator=(RecordingFiles&& other) noexcept;
  RecordingFiles(const RecordingFiles&) = delete;
  RecordingFiles& operator=(const RecordingFiles&) = delete;

  // Opens (creating, or emptying) `path` and `path`.screen. Nothing open,
  // and `error` saying why ("cannot write PATH: REASON"), when either cannot
  // be; a path with a line break in its file name is refused too (the
  // recording names its screen file on one line).
  static RecordingFiles Open(const std::string& path, std::string& error);

  bool open() const { return keys_fd_ >= 0; }
  // Appends `text` to the key script at once (no buffer a crash could lose).
  void WriteKeys(const std::string& text);
  // Writes the screen file whole and closes it.
  void WriteScreen(const std::string& cells);
  // The screen file's name as the key script names it: its own name, in
  // the same folder.
  const std::string& screen_name() const { return screen_name_; }
  // Writes nothing more, for the reason given (told after the run).
  void Refuse(const std::string& why) {
    if (problem_.empty()) problem_ = why;
  }
  // Why a write failed, once one has; "" while all went well.
  const std::string& problem() const { return problem_; }

 private:
  void Close();
  int keys_fd_ = -1;
  int screen_fd_ = -1;
  std::string path_;
  std::string screen_name_;
  std::string problem_;
};

}  // namespace term
