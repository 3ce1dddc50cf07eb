// A text output stream on a DOS file or device, with a 128-byte buffer in
// memory DOS can see. On a character device every line goes to DOS as soon
// as it ends; a longer one goes out in buffer-sized pieces. The stream keeps
// the first error code, and while it is set every write does nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/bus.h"
#include "runtime/fixed_text.h"
#include "runtime/run_time.h"

namespace runtime {

class TextStream {
 public:
  static constexpr uint16_t kBufferBytes = 128;

  explicit TextStream(RunTime& run_time) : run_time_(run_time) {}

  // Binds the stream to a file or device name (at most 79 characters).
  void Assign(std::string_view name) { name_.assign(name); }
  // Creates the file or opens the device for writing (DOS function 3Ch).
  void Rewrite();

  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  void Flush();

  uint16_t error_code() const { return error_code_; }
  uint16_t handle() const { return handle_; }
  bool is_open() const { return open_; }

 private:
  void Put(uint8_t byte);

  RunTime& run_time_;
  FixedText<79> name_;
  pc::FarAddr buffer_{};
  bool have_buffer_ = false;
  uint16_t used_ = 0;
  uint16_t handle_ = 0;
  bool open_ = false;
  bool device_ = false;
  uint16_t error_code_ = 0;
};

}  // namespace runtime
